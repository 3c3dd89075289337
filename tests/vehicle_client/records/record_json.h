#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace record_json {

using nlohmann::json;

// A fresh record read from JSON text, as json.get<T>() gives it.
template <class Record>
Record read(const std::string& text)
{
    return json::parse(text).get<Record>();
}

// The error id the library raised while running `convert`, or 0.
inline int errorId(const std::function<void()>& convert)
{
    try {
        convert();
    } catch (const json::exception& e) {
        return e.id;
    }
    return 0;
}

constexpr int kTypeError = 302;
constexpr int kNumberDoesNotFit = 406;

} // namespace record_json

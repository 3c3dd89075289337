#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// "Read the key if present": the one rule every record's from_json follows.
// A present key is converted with the JSON library's own get_to, so its type
// errors propagate; an absent key, or a value that is not an object, leaves
// the field as it was.
namespace json_fields {

namespace detail {

template <class T>
constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <class T>
struct IntegerList : std::false_type {};
template <class T, class Allocator>
struct IntegerList<std::vector<T, Allocator>> : std::bool_constant<isInteger<T>> {};

// The library casts a floating-point number straight to an integer field,
// which is undefined when the truncated value does not fit; such a value
// raises instead, like any other value the field cannot take.
template <class Integer>
void checkFits(const nlohmann::json& value)
{
    if (!value.is_number_float()) return;
    const double truncated = std::trunc(value.get<double>());
    const double low = static_cast<double>(std::numeric_limits<Integer>::min());
    // max() + 1 is a power of two, so it is exact as a double.
    const double high = static_cast<double>(std::numeric_limits<Integer>::max() / 2 + 1) * 2.0;
    if (truncated >= low && truncated < high) return;
    throw nlohmann::json::out_of_range::create(406, "number " + value.dump() + " does not fit the integer field",
                                               &value);
}

} // namespace detail

template <class T>
void convert(const nlohmann::json& value, T& field)
{
    if constexpr (detail::isInteger<T>) {
        detail::checkFits<T>(value);
    } else if constexpr (detail::IntegerList<T>::value) {
        if (value.is_array())
            for (const nlohmann::json& element : value) detail::checkFits<typename T::value_type>(element);
    }
    value.get_to(field);
}

// Whether the key was there.
template <class T>
bool read(const nlohmann::json& j, const char* key, T& field)
{
    const auto found = j.find(key);
    if (found == j.end()) return false;
    convert(*found, field);
    return true;
}

// One line per key: the key is the member's own name.
#define KIVO_JSON_FIELD(j, record, member) ::json_fields::read((j), #member, (record).member)

// The common reply fields that most top-level records end with.
template <class Record>
void readReplyFields(const nlohmann::json& j, Record& r)
{
    KIVO_JSON_FIELD(j, r, ret_code);
    KIVO_JSON_FIELD(j, r, create_on);
    KIVO_JSON_FIELD(j, r, err_msg);
}

} // namespace json_fields

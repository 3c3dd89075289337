#pragma once

#include <any>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace cppmicroservices {

// A property value that keeps its type. A text literal is kept as a
// std::string: a pointer into a bundle's image means nothing to a host.
class Any {
public:
    Any() = default;
    Any(const char* text)
        : Any(std::string(text))
    {}
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(T value)
        : value_(std::move(value))
        , equal_(&equalValues<T>)
    {}

    bool Empty() const { return !value_.has_value(); }
    const std::type_info& Type() const { return value_.type(); }

    // Same type and equal value: a "1" never matches a 1.
    friend bool operator==(const Any& a, const Any& b)
    {
        if (a.Type() != b.Type()) return false;
        return a.Empty() || a.equal_(a.value_, b.value_);
    }
    friend bool operator!=(const Any& a, const Any& b) { return !(a == b); }

    template <class T>
    friend const T* any_cast(const Any* any);

private:
    template <class T>
    static bool equalValues(const std::any& a, const std::any& b)
    {
        if constexpr (std::is_invocable_r_v<bool, std::equal_to<>, const T&, const T&>)
            return *std::any_cast<T>(&a) == *std::any_cast<T>(&b);
        else
            return false;
    }

    std::any value_;
    bool (*equal_)(const std::any&, const std::any&) = nullptr;
};

// The value when it holds a T, else null.
template <class T>
const T* any_cast(const Any* any)
{
    return any ? std::any_cast<T>(&any->value_) : nullptr;
}

// The value; std::bad_any_cast when it holds something else.
template <class T>
T any_cast(const Any& any)
{
    if (const T* value = any_cast<T>(&any)) return *value;
    throw std::bad_any_cast();
}

} // namespace cppmicroservices

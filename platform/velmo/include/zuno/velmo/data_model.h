#pragma once

#include <memory>
#include <string>

namespace zuno::velmo {

// A script expression held by the host; the plug-in only adds text to it.
class Expression {
public:
    virtual ~Expression() = default;
    virtual void append(const std::string& text) = 0;
};
using ExpressionPtr = std::shared_ptr<Expression>;

// A node's settings store. `get` gives the stored value, or the default when
// the key holds nothing of that type.
class DataModel {
public:
    virtual ~DataModel() = default;

    virtual bool get(const std::string& key, bool defaultValue) const = 0;
    virtual double get(const std::string& key, double defaultValue) const = 0;
    virtual std::string get(const std::string& key, const std::string& defaultValue) const = 0;
    virtual ExpressionPtr get(const std::string& key, ExpressionPtr defaultValue) const = 0;

    virtual void set(const std::string& key, bool value) = 0;
    virtual void set(const std::string& key, double value) = 0;
    virtual void set(const std::string& key, const std::string& value) = 0;
    virtual void set(const std::string& key, ExpressionPtr value) = 0;

    // A string literal would silently pick the bool overloads above.
    bool get(const std::string& key, const char* defaultValue) const = delete;
    void set(const std::string& key, const char* value) = delete;
};
using DataModelPtr = std::shared_ptr<DataModel>;

} // namespace zuno::velmo

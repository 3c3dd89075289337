#pragma once

#include <zuno/velmo/data_model.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace zuno::velmo {

// A typed handle on one key of a node's data model. It holds no value: every
// read and write goes to the model at once, so it sees what the host's undo
// or a loaded program put there.
template <class T>
class Attribute {
    // A pointer (a string literal above all) would quietly become a bool.
    template <class U>
    using PointerIntoBool = std::enable_if_t<std::is_same_v<T, bool> && std::is_pointer_v<std::decay_t<U>>>;

public:
    Attribute(const std::string& key, T defaultValue, std::shared_ptr<DataModel> model)
        : key_(key)
        , default_(std::move(defaultValue))
        , model_(std::move(model))
    {}
    template <class U, class = PointerIntoBool<U>>
    Attribute(const std::string&, U, std::shared_ptr<DataModel>) = delete;

    Attribute(const Attribute&) = default;
    // Copying one attribute into another would rebind the key, not write the value.
    Attribute& operator=(const Attribute&) = delete;

    operator T() const { return model_->get(key_, default_); }

    Attribute& operator=(const T& value)
    {
        model_->set(key_, value);
        return *this;
    }
    template <class U, class = PointerIntoBool<U>>
    Attribute& operator=(U) = delete;

    void reset() { model_->set(key_, default_); }

private:
    std::string key_;
    T default_;
    std::shared_ptr<DataModel> model_;
};

} // namespace zuno::velmo

// get_/set_/reset_ of one data-model key, for a node that holds the key's
// Attribute as the member `key_`. They record nothing for undo.
#define KIVO_NODE_KEY(Type, key)                                                                                       \
    Type get_##key() const { return key##_; }                                                                          \
    void set_##key(const Type& value) { key##_ = value; }                                                              \
    void reset_##key() { key##_.reset(); }

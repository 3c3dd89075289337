#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace zuno::velmo {

class SystemApi {
public:
    virtual ~SystemApi() = default;
    // 0 metric, 1 imperial.
    virtual int getUnitType() const = 0;
    // The host's language code, e.g. "en" or "zh".
    virtual std::string getLocale() const = 0;
};
using SystemApiPtr = std::shared_ptr<SystemApi>;

class InputValidator {
public:
    virtual ~InputValidator() = default;
    virtual bool isValid(const std::string& text) const = 0;
};
using InputValidatorPtr = std::shared_ptr<InputValidator>;

// On-screen keyboards bound to a line edit: the getter gives the field's
// current text, the setter receives what the operator entered.
class KeyboardManager {
public:
    using Getter = std::function<std::string()>;
    using Setter = std::function<void(const std::string&)>;

    virtual ~KeyboardManager() = default;
    virtual void registerStandardKeyboard(QWidget* field, Getter getter, InputValidatorPtr validator,
                                          Setter setter) = 0;
    virtual void registerPositiveDoubleKeyboard(QWidget* field, Getter getter, InputValidatorPtr validator,
                                                Setter setter) = 0;
};
using KeyboardManagerPtr = std::shared_ptr<KeyboardManager>;

class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    virtual KeyboardManagerPtr getKeyboardManager() = 0;
};
using UserInteractionPtr = std::shared_ptr<UserInteraction>;

class UserInterfaceApi {
public:
    virtual ~UserInterfaceApi() = default;
    virtual UserInteractionPtr getUserInteraction() = 0;
};
using UserInterfaceApiPtr = std::shared_ptr<UserInterfaceApi>;

} // namespace zuno::velmo

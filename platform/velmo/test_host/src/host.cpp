/*
 * Implements the host's settings, keyboard recorder and factories. The settings guard the locale
 * with a mutex, the recorder appends each registration and then notifies its listener, and the
 * value factory hands out TextExpression objects that the Lua writer reads.
 */
#include <velmo_test_host/host.h>

namespace testhost {

std::string SystemSettings::getLocale() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return locale_;
}

void SystemSettings::setLocale(const std::string& locale)
{
    std::lock_guard<std::mutex> lock(mutex_);
    locale_ = locale;
}

void KeyboardRecorder::registerStandardKeyboard(QWidget* field, Getter getter, zuno::velmo::InputValidatorPtr validator,
                                                Setter setter)
{
    // The brace list fills Registration in declared order: kind, field, getter, validator, setter.
    keep({Kind::Standard, field, std::move(getter), std::move(validator), std::move(setter)});
}

void KeyboardRecorder::registerPositiveDoubleKeyboard(QWidget* field, Getter getter,
                                                      zuno::velmo::InputValidatorPtr validator, Setter setter)
{
    keep({Kind::PositiveDouble, field, std::move(getter), std::move(validator), std::move(setter)});
}

void KeyboardRecorder::keep(Registration registration)
{
    std::function<void(const Registration&)> listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every call appends, so a field registered twice shows up twice in registrations().
        registrations_.push_back(registration);
        // Copied under the lock, so a setListener call on another thread cannot change it while it
        // runs.
        listener = listener_;
    }
    // Outside the lock: the listener may ask for the registrations.
    if (listener) listener(registration);
}

std::vector<KeyboardRecorder::Registration> KeyboardRecorder::registrations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return registrations_;
}

void KeyboardRecorder::setListener(std::function<void(const Registration&)> listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
}

zuno::velmo::ExpressionPtr ValueFactory::createExpression() { return std::make_shared<TextExpression>(); }

// make_shared cannot reach the private constructor. Being owned by a shared_ptr is what lets
// shared_from_this work in the getters.
std::shared_ptr<Host> Host::create() { return std::shared_ptr<Host>(new Host); }

} // namespace testhost

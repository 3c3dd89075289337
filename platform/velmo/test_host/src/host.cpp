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

void KeyboardRecorder::registerStandardKeyboard(QWidget* field, Getter getter,
                                                zuno::velmo::InputValidatorPtr validator, Setter setter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back({Kind::Standard, field, std::move(getter), std::move(validator), std::move(setter)});
}

void KeyboardRecorder::registerPositiveDoubleKeyboard(QWidget* field, Getter getter,
                                                      zuno::velmo::InputValidatorPtr validator, Setter setter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back(
        {Kind::PositiveDouble, field, std::move(getter), std::move(validator), std::move(setter)});
}

std::vector<KeyboardRecorder::Registration> KeyboardRecorder::registrations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return registrations_;
}

zuno::velmo::ExpressionPtr ValueFactory::createExpression() { return std::make_shared<TextExpression>(); }

std::shared_ptr<Host> Host::create() { return std::shared_ptr<Host>(new Host); }

} // namespace testhost

#pragma once

#include <velmo_test_host/data_model.h>
#include <velmo_test_host/lua_script_writer.h>
#include <velmo_test_host/undo_manager.h>

#include <zuno/velmo/installation_node.h>
#include <zuno/velmo/program_node.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testhost {

// Unit type and locale, settable by a test at any time.
class SystemSettings : public zuno::velmo::SystemApi {
public:
    int getUnitType() const override { return unitType_.load(); }
    std::string getLocale() const override;
    void setUnitType(int unitType) { unitType_.store(unitType); }
    void setLocale(const std::string& locale);

private:
    std::atomic<int> unitType_{0};
    mutable std::mutex mutex_;
    std::string locale_ = "en";
};

// Keeps every keyboard registration so a test can play the operator's entry.
class KeyboardRecorder : public zuno::velmo::KeyboardManager {
public:
    enum class Kind { Standard, PositiveDouble };
    struct Registration {
        Kind kind;
        QWidget* field;
        Getter getter;
        zuno::velmo::InputValidatorPtr validator;
        Setter setter;
    };

    void registerStandardKeyboard(QWidget* field, Getter getter, zuno::velmo::InputValidatorPtr validator,
                                  Setter setter) override;
    void registerPositiveDoubleKeyboard(QWidget* field, Getter getter, zuno::velmo::InputValidatorPtr validator,
                                        Setter setter) override;
    std::vector<Registration> registrations() const;
    // Called with each registration after it is kept, on the registering
    // thread: a host window binds its keyboard to the field there.
    void setListener(std::function<void(const Registration&)> listener);

private:
    void keep(Registration registration);

    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
    std::function<void(const Registration&)> listener_;
};

class ValueFactory : public zuno::velmo::ValueFactory {
public:
    zuno::velmo::ExpressionPtr createExpression() override;
};

class CreationContext : public zuno::velmo::InstallationCreationContext, public zuno::velmo::ProgramCreationContext {
public:
    explicit CreationContext(int type)
        : type_(type)
    {}
    int getNodeCreationType() const override { return type_; }

private:
    int type_;
};

// What the host shows: set by a test, read by a view at each action.
template <class Contribution>
class ShownContribution : public zuno::velmo::ContributionProvider<Contribution> {
public:
    Contribution* currentContribution() const override { return shown_.get(); }
    void show(std::shared_ptr<Contribution> contribution) { shown_ = std::move(contribution); }

private:
    std::shared_ptr<Contribution> shown_;
};

// One host: its settings, undo manager, keyboards and value factory, reached
// through every provider interface the plug-in is handed.
class Host : public zuno::velmo::ViewApiProvider,
             public zuno::velmo::InstallationApiProvider,
             public zuno::velmo::ProgramApiProvider,
             public zuno::velmo::ProgramApi,
             public zuno::velmo::UserInterfaceApi,
             public zuno::velmo::UserInteraction,
             public std::enable_shared_from_this<Host> {
public:
    static std::shared_ptr<Host> create();

    zuno::velmo::SystemApiPtr getSystemApi() override { return settings_; }
    zuno::velmo::UserInterfaceApiPtr getUserInterfaceApi() override { return shared_from_this(); }
    zuno::velmo::ProgramApiPtr getProgramApi() override { return shared_from_this(); }
    zuno::velmo::ValueFactoryPtr getValueFactory() override { return values_; }
    zuno::velmo::UndoRedoManagerPtr getUndoRedoManager() override { return undo_; }
    zuno::velmo::UserInteractionPtr getUserInteraction() override { return shared_from_this(); }
    zuno::velmo::KeyboardManagerPtr getKeyboardManager() override { return keyboards_; }

    // A data model whose writes the host's undo manager records.
    std::shared_ptr<RecordingDataModel> newDataModel() { return std::make_shared<RecordingDataModel>(undo_); }
    static std::shared_ptr<CreationContext> context(int creationType)
    {
        return std::make_shared<CreationContext>(creationType);
    }

    SystemSettings& settings() { return *settings_; }
    UndoManager& undo() { return *undo_; }
    KeyboardRecorder& keyboards() { return *keyboards_; }

private:
    Host() = default;

    std::shared_ptr<SystemSettings> settings_ = std::make_shared<SystemSettings>();
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
    std::shared_ptr<KeyboardRecorder> keyboards_ = std::make_shared<KeyboardRecorder>();
    std::shared_ptr<ValueFactory> values_ = std::make_shared<ValueFactory>();
};

} // namespace testhost

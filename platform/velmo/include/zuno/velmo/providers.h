#pragma once

#include <zuno/velmo/program_api.h>
#include <zuno/velmo/system_api.h>

#include <cstdint>
#include <memory>

class QWidget;

namespace zuno::velmo {

class ViewApiProvider {
public:
    virtual ~ViewApiProvider() = default;
    virtual SystemApiPtr getSystemApi() = 0;
    virtual UserInterfaceApiPtr getUserInterfaceApi() = 0;
};
using ViewApiProviderPtr = std::shared_ptr<ViewApiProvider>;

class InstallationApiProvider {
public:
    virtual ~InstallationApiProvider() = default;
    virtual SystemApiPtr getSystemApi() = 0;
};
using InstallationApiProviderPtr = std::shared_ptr<InstallationApiProvider>;

class ProgramApiProvider {
public:
    virtual ~ProgramApiProvider() = default;
    virtual SystemApiPtr getSystemApi() = 0;
    virtual ProgramApiPtr getProgramApi() = 0;
};
using ProgramApiProviderPtr = std::shared_ptr<ProgramApiProvider>;

// How a node comes to be: 0 for a new node, anything else for one loaded
// with its installation or program.
class InstallationCreationContext {
public:
    virtual ~InstallationCreationContext() = default;
    virtual int getNodeCreationType() const = 0;
};
using InstallationCreationContextPtr = std::shared_ptr<InstallationCreationContext>;

class ProgramCreationContext {
public:
    virtual ~ProgramCreationContext() = default;
    virtual int getNodeCreationType() const = 0;
};
using ProgramCreationContextPtr = std::shared_ptr<ProgramCreationContext>;

// Host settings for a service's contributions; the plug-in keeps the defaults.
class InstallationContributionConfiguration {
public:
    virtual ~InstallationContributionConfiguration() = default;
};
class ProgramContributionConfiguration {
public:
    virtual ~ProgramContributionConfiguration() = default;
};

// The node the host shows at this moment, or null.
template <class Contribution>
class ContributionProvider {
public:
    virtual ~ContributionProvider() = default;
    virtual Contribution* currentContribution() const = 0;
};
template <class Contribution>
using ContributionProviderPtr = std::shared_ptr<ContributionProvider<Contribution>>;

// The host's container widget, handed over as an integer; it has a layout.
using WidgetHandle = std::uintptr_t;

inline WidgetHandle widgetHandle(QWidget* widget) { return reinterpret_cast<WidgetHandle>(widget); }
inline QWidget* containerWidget(WidgetHandle handle) { return reinterpret_cast<QWidget*>(handle); }

} // namespace zuno::velmo

/*
 * Installs bundles and runs their lifecycle on top of the shared service registry. Installing
 * reads and checks the bundle's archive, loads the file and resolves three entry points whose
 * names end in the symbolic name. Start builds fresh context data, hands its pointer to the
 * bundle, then creates and starts the activator; Stop, or a failed start, goes through tearDown,
 * which invalidates the context, drops the bundle's services, destroys the activator and clears
 * the bundle's context pointer. A per-bundle mutex serialises start and stop, the framework's
 * mutex guards the bundle list, and service lookups go straight to the registry.
 */
#include <cppmicroservices/bundle_activator.h>
#include <cppmicroservices/framework.h>

#include "service_registry.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace cppmicroservices {

namespace detail {

std::string DemangledName(const std::type_info& type)
{
    const char* mangled = type.name();
    if (*mangled == '*') ++mangled; // marks a name local to its module
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // When demangling fails the raw name is used. Under the Itanium scheme
    // "N4zuno5velmo18ProgramNodeServiceE" demangles to "zuno::velmo::ProgramNodeService".
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// The bundle's three entry points, named after its symbolic name.
using CreateActivator = BundleActivator* (*)();
using DestroyActivator = void (*)(BundleActivator*);
using SetBundleContext = void (*)(void*);

// Shared by every Bundle handle of one install; the entry points and archive are set once at
// install and not changed afterwards.
struct BundleData {
    std::string location;
    BundleArchive archive;
    std::shared_ptr<ServiceRegistry> registry;
    CreateActivator create = nullptr;
    DestroyActivator destroy = nullptr;
    SetBundleContext setContext = nullptr;

    std::mutex mutex; // one start or stop at a time
    // Atomic so GetState can read it without taking the mutex.
    std::atomic<Bundle::State> state{Bundle::State::Installed};
    BundleActivator* activator = nullptr;
    std::shared_ptr<ContextData> context;

    // Ends a start: the context goes invalid, the bundle's services are
    // released, the activator goes back to the bundle.
    void tearDown(const std::shared_ptr<ContextData>& ended, BundleActivator* started)
    {
        // Invalidated first, so a BundleContext kept by the bundle is refused from this point on,
        // including while its services are removed and its activator destroyed.
        ended->valid = false;
        registry->RemoveBundle(archive.symbolicName);
        // A start that failed before the activator existed passes null here.
        if (started) destroy(started);
        setContext(nullptr);
    }
};

} // namespace detail

BundleActivator::~BundleActivator() = default;

BundleContext::BundleContext(std::shared_ptr<detail::ContextData> data)
    : data_(std::move(data))
{}

// A default-constructed context and one whose start has ended are both false.
BundleContext::operator bool() const { return data_ && data_->valid; }

long BundleContext::RegisterService(const std::string& interfaceId, std::shared_ptr<void> service,
                                    const ServiceProperties& properties)
{
    if (!*this) throw std::logic_error("cannot register " + interfaceId + ": the bundle context is not valid");
    if (!service) throw std::invalid_argument("cannot register a null service under " + interfaceId);
    // Filed under the bundle name held in the context data, the same name tearDown removes by.
    return data_->registry->Add(interfaceId, data_->bundleName, std::move(service), properties);
}

Any ServiceReference::GetProperty(const std::string& key) const
{
    const auto found = properties_.find(key);
    // A missing key gives an empty Any, not an exception.
    return found == properties_.end() ? Any() : found->second;
}

Bundle::Bundle(std::shared_ptr<detail::BundleData> data)
    : data_(std::move(data))
{}

const std::string& Bundle::GetSymbolicName() const { return data_->archive.symbolicName; }
const std::string& Bundle::GetLocation() const { return data_->location; }
const BundleArchive& Bundle::GetArchive() const { return data_->archive; }
Bundle::State Bundle::GetState() const { return data_->state; }

void Bundle::Start()
{
    detail::BundleData& d = *data_;
    std::lock_guard<std::mutex> lock(d.mutex);
    // Starting an active bundle does nothing.
    if (d.state == State::Active) return;

    // Each start gets new context data, so contexts from earlier starts stay invalid.
    auto context = std::make_shared<detail::ContextData>(d.archive.symbolicName, d.registry);
    // The bundle receives its context pointer before its activator is created.
    d.setContext(context.get());
    BundleActivator* activator = nullptr;
    try {
        activator = d.create();
        if (!activator) throw std::runtime_error("bundle " + d.archive.symbolicName + " created no activator");
        activator->Start(BundleContext(context));
    } catch (...) {
        d.tearDown(context, activator);
        throw;
    }
    // Recorded only once Start has returned normally.
    d.activator = activator;
    d.context = std::move(context);
    d.state = State::Active;
}

void Bundle::Stop()
{
    detail::BundleData& d = *data_;
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.state != State::Active) return;

    // An error from Stop is held until teardown has run, so the services are removed and the
    // bundle ends Installed either way; then it is rethrown.
    std::exception_ptr error;
    try {
        d.activator->Stop(BundleContext(d.context));
    } catch (...) {
        error = std::current_exception();
    }
    d.tearDown(d.context, d.activator);
    d.activator = nullptr;
    d.context.reset();
    d.state = State::Installed;
    if (error) std::rethrow_exception(error);
}

Framework::Framework()
    : registry_(std::make_shared<detail::ServiceRegistry>())
{}

Framework::~Framework()
{
    // Bundles are stopped in install order; a failure is logged so the remaining bundles still get
    // stopped.
    for (Bundle& bundle : bundles_) {
        try {
            bundle.Stop();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bundle %s failed to stop: %s\n", bundle.GetSymbolicName().c_str(), e.what());
        }
    }
}

namespace {

// Collects every missing name in one comma-separated list so a single refusal names them all; a
// missing symbol is returned as null.
template <class Function>
Function entryPoint(void* handle, const std::string& name, std::string& missing)
{
    void* symbol = ::dlsym(handle, name.c_str());
    if (!symbol) missing += (missing.empty() ? "" : ", ") + name;
    return reinterpret_cast<Function>(symbol);
}

} // namespace

Bundle Framework::InstallBundle(const std::string& path)
{
    const auto refuse = [&](const std::string& reason) {
        throw std::runtime_error("cannot install the bundle " + path + ": " + reason);
    };

    std::error_code ignored;
    // Resolving the path makes the same file reached by different paths one bundle; if it cannot
    // be resolved, the path as given is used.
    std::string location = std::filesystem::canonical(path, ignored).string();
    if (location.empty()) location = path;

    // Held through reading, loading and appending, so two installs of one file cannot both pass
    // the duplicate check.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Bundle& bundle : bundles_)
        if (bundle.GetLocation() == location) return bundle;

    auto data = std::make_shared<detail::BundleData>();
    data->location = location;
    data->registry = registry_;
    try {
        // Only runtime errors are reworded with the path; anything else propagates as is.
        data->archive = ReadBundleArchive(location);
    } catch (const std::runtime_error& e) {
        refuse(e.what());
    }
    const std::string& name = data->archive.symbolicName;
    // Names must be unique: they form the entry-point symbols and key the removal of services.
    for (const Bundle& bundle : bundles_)
        if (bundle.GetSymbolicName() == name) refuse("a bundle named " + name + " is already installed");

    // RTLD_LOCAL: each bundle's symbols stay its own. The handle is never
    // closed, a refused bundle's neither: its static initialisers have run.
    void* handle = ::dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror's text tells why loading failed.
    if (!handle) refuse(std::string("cannot load it: ") + ::dlerror());
    std::string missing;
    data->create = entryPoint<detail::CreateActivator>(handle, "_us_create_activator_" + name, missing);
    data->destroy = entryPoint<detail::DestroyActivator>(handle, "_us_destroy_activator_" + name, missing);
    data->setContext = entryPoint<detail::SetBundleContext>(handle, "_us_set_bundle_context_instance_" + name, missing);
    if (!missing.empty()) refuse("it does not export " + missing);

    bundles_.push_back(Bundle(std::move(data)));
    // Returns a copy that shares the stored bundle's data.
    return bundles_.back();
}

std::vector<ServiceReference> Framework::GetServiceReferences(const std::string& interfaceId,
                                                              const ServiceProperties& match) const
{
    // The registry is the one shared with every bundle through its context data.
    return registry_->Find(interfaceId, match);
}

std::shared_ptr<void> Framework::GetServiceObject(long serviceId) const { return registry_->Get(serviceId); }

} // namespace cppmicroservices

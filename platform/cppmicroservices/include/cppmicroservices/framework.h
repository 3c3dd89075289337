#pragma once

#include <cppmicroservices/bundle_archive.h>
#include <cppmicroservices/bundle_context.h>
#include <cppmicroservices/export.h>
#include <cppmicroservices/service_properties.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace cppmicroservices {

namespace detail {
struct BundleData;
class ServiceRegistry;
} // namespace detail

// What a host knows of one registered service. It does not keep the service
// alive: Framework::GetService gives null once the service is unregistered.
class CPPMICROSERVICES_EXPORT ServiceReference {
public:
    long GetServiceId() const { return serviceId_; } // grows with each registration
    const std::string& GetInterfaceId() const { return interfaceId_; }
    const std::string& GetBundleName() const { return bundleName_; }
    const ServiceProperties& GetProperties() const { return properties_; }
    // The property's value, empty when the service has none of that name.
    Any GetProperty(const std::string& key) const;

private:
    friend class detail::ServiceRegistry;
    long serviceId_ = 0;
    std::string interfaceId_;
    std::string bundleName_;
    ServiceProperties properties_;
};

// An installed bundle: its file is loaded and its entry points found.
class CPPMICROSERVICES_EXPORT Bundle {
public:
    enum class State { Installed, Active };

    const std::string& GetSymbolicName() const;
    const std::string& GetLocation() const;
    const BundleArchive& GetArchive() const;
    State GetState() const;

    // Hands the bundle a new context, creates its activator and starts it.
    // An error of the activator's Start reaches the caller; what it had
    // registered is unregistered and the activator destroyed first.
    void Start();
    // Stops and destroys the activator and unregisters the bundle's services.
    void Stop();

private:
    friend class Framework;
    explicit Bundle(std::shared_ptr<detail::BundleData> data);
    std::shared_ptr<detail::BundleData> data_;
};

// The host's side: installs bundles from their files and looks their
// services up. Loaded bundles are never unloaded: Qt meta-objects and the
// code behind the services' deleters live in them.
class CPPMICROSERVICES_EXPORT Framework {
public:
    Framework();
    // Stops the bundles still active.
    ~Framework();
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    // Reads the bundle's manifest, loads the file and finds its three entry
    // points. Installing the same file again gives the same bundle; a
    // refused file raises std::runtime_error saying why.
    Bundle InstallBundle(const std::string& path);

    // The services filed under `interfaceId` whose properties include every
    // entry of `match` with the same type and value, in registration order.
    std::vector<ServiceReference> GetServiceReferences(const std::string& interfaceId,
                                                       const ServiceProperties& match = {}) const;
    template <class I>
    std::vector<ServiceReference> GetServiceReferences(const ServiceProperties& match = {}) const
    {
        return GetServiceReferences(detail::DemangledName(typeid(I)), match);
    }

    // The service, or null once it is unregistered.
    template <class I>
    std::shared_ptr<I> GetService(const ServiceReference& reference) const
    {
        if (reference.GetInterfaceId() != detail::DemangledName(typeid(I)))
            throw std::invalid_argument("service " + std::to_string(reference.GetServiceId()) + " is a " +
                                        reference.GetInterfaceId() + ", not a " + detail::DemangledName(typeid(I)));
        return std::static_pointer_cast<I>(GetServiceObject(reference.GetServiceId()));
    }

private:
    std::shared_ptr<void> GetServiceObject(long serviceId) const;

    std::shared_ptr<detail::ServiceRegistry> registry_;
    std::mutex mutex_; // the bundle list
    std::vector<Bundle> bundles_;
};

} // namespace cppmicroservices

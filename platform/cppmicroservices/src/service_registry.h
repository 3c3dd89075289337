#pragma once

#include <cppmicroservices/framework.h>
#include <cppmicroservices/service_properties.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cppmicroservices::detail {

// Every registered service in registration order. Lookups may come from any
// thread; bundles register from the thread that starts them.
class ServiceRegistry {
public:
    long Add(const std::string& interfaceId, const std::string& bundleName, std::shared_ptr<void> service,
             const ServiceProperties& properties);
    // Unregisters the bundle's services and hands them back, so that the
    // caller releases them outside the lock.
    std::vector<std::shared_ptr<void>> RemoveBundle(const std::string& bundleName);
    std::vector<ServiceReference> Find(const std::string& interfaceId, const ServiceProperties& match) const;
    std::shared_ptr<void> Get(long serviceId) const;

private:
    struct Entry {
        ServiceReference reference;
        std::shared_ptr<void> service;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    long nextId_ = 1;
};

// The bundle context data: what the framework hands a bundle through its
// set-context entry point, one per start.
struct ContextData {
    ContextData(std::string name, std::shared_ptr<ServiceRegistry> services)
        : bundleName(std::move(name))
        , registry(std::move(services))
    {}

    const std::string bundleName;
    const std::shared_ptr<ServiceRegistry> registry;
    std::atomic<bool> valid{true};
};

} // namespace cppmicroservices::detail

#pragma once

#include <cppmicroservices/export.h>
#include <cppmicroservices/service_properties.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace cppmicroservices {

namespace detail {
struct ContextData;

// The interface id a service is filed under: the interface's C++ name, as
// "zuno::velmo::ProgramNodeService".
CPPMICROSERVICES_EXPORT std::string DemangledName(const std::type_info& type);
} // namespace detail

// Handle of one registration. Dropping it leaves the service registered;
// the framework unregisters a bundle's services when the bundle stops.
template <class I>
class ServiceRegistration {
public:
    ServiceRegistration() = default;
    explicit ServiceRegistration(long serviceId)
        : serviceId_(serviceId)
    {}
    long GetServiceId() const { return serviceId_; }
    explicit operator bool() const { return serviceId_ > 0; }

private:
    long serviceId_ = 0;
};

// A started bundle's way into the framework; valid from its activator's
// Start until the bundle has stopped.
class CPPMICROSERVICES_EXPORT BundleContext {
public:
    BundleContext() = default;
    explicit BundleContext(std::shared_ptr<detail::ContextData> data);

    explicit operator bool() const;

    // Files `service` under the interface I with a copy of `properties`.
    template <class I>
    ServiceRegistration<I> RegisterService(std::shared_ptr<I> service, const ServiceProperties& properties = {})
    {
        return ServiceRegistration<I>(
            RegisterService(detail::DemangledName(typeid(I)), std::shared_ptr<void>(std::move(service)), properties));
    }

private:
    long RegisterService(const std::string& interfaceId, std::shared_ptr<void> service,
                         const ServiceProperties& properties);

    std::shared_ptr<detail::ContextData> data_;
};

} // namespace cppmicroservices

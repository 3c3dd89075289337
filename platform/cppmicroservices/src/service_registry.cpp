/*
 * Keeps a mutex-guarded list of registered services, each with an interface id, the owning
 * bundle's name and its properties. Add appends an entry and gives it a fresh id. Find and Get
 * look entries up in registration order. RemoveBundle takes every entry of one bundle out at once.
 */
#include "service_registry.h"

#include <algorithm>

namespace cppmicroservices::detail {

long ServiceRegistry::Add(const std::string& interfaceId, const std::string& bundleName, std::shared_ptr<void> service,
                          const ServiceProperties& properties)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Entry entry;
    // Ids start at 1 and grow with each Add, so an id is not reused after its service is removed,
    // and a lookup by an old id never finds a later registration.
    entry.reference.serviceId_ = nextId_++;
    entry.reference.interfaceId_ = interfaceId;
    entry.reference.bundleName_ = bundleName;
    entry.reference.properties_ = properties;
    entry.service = std::move(service);
    entries_.push_back(std::move(entry));
    return entries_.back().reference.serviceId_;
}

std::vector<std::shared_ptr<void>> ServiceRegistry::RemoveBundle(const std::string& bundleName)
{
    std::vector<std::shared_ptr<void>> removed;
    std::lock_guard<std::mutex> lock(mutex_);
    // Latest first, the reverse of registration.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->reference.bundleName_ == bundleName) removed.push_back(std::move(it->service));
    // The services were moved out above, so the erased entries hold null pointers and no service
    // is released while the lock is held.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.reference.bundleName_ == bundleName; }),
                   entries_.end());
    return removed;
}

std::vector<ServiceReference> ServiceRegistry::Find(const std::string& interfaceId,
                                                    const ServiceProperties& match) const
{
    // Every key in match must be present with an equal value, so an empty match accepts every
    // entry with the interface id.
    const auto matches = [&](const ServiceProperties& properties) {
        return std::all_of(match.begin(), match.end(), [&](const auto& wanted) {
            const auto found = properties.find(wanted.first);
            return found != properties.end() && found->second == wanted.second;
        });
    };
    std::vector<ServiceReference> found;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.reference.interfaceId_ == interfaceId && matches(entry.reference.properties_))
            found.push_back(entry.reference);
    return found;
}

std::shared_ptr<void> ServiceRegistry::Get(long serviceId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.reference.serviceId_ == serviceId) return entry.service;
    // Unknown ids, and ids of services removed with their bundle, give null.
    return nullptr;
}

} // namespace cppmicroservices::detail

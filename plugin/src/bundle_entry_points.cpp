// The entry points through which the plug-in framework finds the bundle
// kivo_agv (the manifest's "bundle.symbolic_name"). Only these three leave
// the module; the module is built with hidden visibility.

#include "activator.h"

#include <cppmicroservices/export.h>

#include <atomic>

namespace {
// The framework's bundle context data, null until the framework sets it.
std::atomic<void*> bundleContext{nullptr};
} // namespace

extern "C" {

CPPMICROSERVICES_EXPORT cppmicroservices::BundleActivator* _us_create_activator_kivo_agv() { return new Activator(); }

CPPMICROSERVICES_EXPORT void _us_destroy_activator_kivo_agv(cppmicroservices::BundleActivator* activator)
{
    delete activator;
}

CPPMICROSERVICES_EXPORT void _us_set_bundle_context_instance_kivo_agv(void* context)
{
    bundleContext.store(context, std::memory_order_seq_cst);
}

// Stays inside the module; nothing in the bundle calls it.
void* _us_get_bundle_context_instance_kivo_agv() { return bundleContext.load(std::memory_order_seq_cst); }

} // extern "C"

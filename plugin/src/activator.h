#pragma once

#include <cppmicroservices/bundle_activator.h>
#include <cppmicroservices/bundle_context.h>

// Starts the bundle: makes its one bridge and registers the two host
// services that hold it. It keeps nothing of what it made.
class Activator : public cppmicroservices::BundleActivator {
public:
    void Start(cppmicroservices::BundleContext context) override;
    void Stop(cppmicroservices::BundleContext context) override;
};

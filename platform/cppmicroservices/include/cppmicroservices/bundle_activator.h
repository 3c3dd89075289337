#pragma once

#include <cppmicroservices/bundle_context.h>
#include <cppmicroservices/export.h>

namespace cppmicroservices {

// What a bundle's create entry point hands the framework: started when the
// bundle starts, stopped when it stops, then given back to the bundle's
// destroy entry point.
class CPPMICROSERVICES_EXPORT BundleActivator {
public:
    virtual ~BundleActivator();
    virtual void Start(BundleContext context) = 0;
    virtual void Stop(BundleContext context) = 0;
};

} // namespace cppmicroservices

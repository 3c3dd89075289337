// The framework's test bundle "test_bundle": registers a Recorder, then a
// Greeter, with one property map whose "Name" changes in between, as the
// plug-in does. Built a second time without its entry points.

#include "test_interfaces.h"

#include <cppmicroservices/bundle_activator.h>
#include <cppmicroservices/bundle_context.h>
#include <cppmicroservices/export.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Written only by the framework through the set-context entry point, and read by contextSlot. The
// tests expect null after Stop.
std::atomic<void*> bundleContext{nullptr};
// Events of every activator this library creates. The Recorder returns a copy of it.
std::vector<std::string> events; // the framework calls from one thread
// Never reset, so activator numbers keep growing across tests and frameworks in one process.
int activators = 0;

class RecorderService : public kivo_test::Recorder {
public:
    std::vector<std::string> events() const override { return ::events; }
    void* contextSlot() const override;
};

class GreeterService : public kivo_test::Greeter {
public:
    std::string greet(const std::string& name) const override { return "hello " + name; }
};

class TestActivator : public cppmicroservices::BundleActivator {
public:
    // Pre-increment makes the first activator number 1.
    TestActivator()
        : id_(std::to_string(++activators))
    {
        events.push_back("create " + id_);
    }
    ~TestActivator() override { events.push_back("destroy " + id_); }

    void Start(cppmicroservices::BundleContext context) override
    {
        events.push_back("start " + id_);
        cppmicroservices::ServiceProperties properties;
        properties["VendorName"] = "kivo-test";
        properties["Version"] = 2;
        properties["Name"] = "recorder";
        context.RegisterService<kivo_test::Recorder>(std::make_shared<RecorderService>(), properties);
        // Checked between the two registrations, so a failed start has already registered the
        // Recorder, and the framework must remove it.
        if (std::getenv("KIVO_TEST_BUNDLE_FAIL_START")) throw std::runtime_error("start failed on purpose");
        // The same map is reused with only "Name" changed. The tests expect the Recorder to keep
        // "recorder".
        properties["Name"] = "greeter";
        context.RegisterService<kivo_test::Greeter>(std::make_shared<GreeterService>(), properties);
    }

    // Only records the call; the framework itself removes the services registered in Start.
    void Stop(cppmicroservices::BundleContext) override { events.push_back("stop " + id_); }

private:
    std::string id_;
};

} // namespace

extern "C" {

#ifndef TEST_BUNDLE_WITHOUT_ENTRY_POINTS
// The framework finds these three functions by the bundle's symbolic name. A build with
// TEST_BUNDLE_WITHOUT_ENTRY_POINTS exports none of them.
CPPMICROSERVICES_EXPORT cppmicroservices::BundleActivator* _us_create_activator_test_bundle()
{
    return new TestActivator();
}

CPPMICROSERVICES_EXPORT void _us_destroy_activator_test_bundle(cppmicroservices::BundleActivator* activator)
{
    delete activator;
}

CPPMICROSERVICES_EXPORT void _us_set_bundle_context_instance_test_bundle(void* context)
{
    bundleContext.store(context);
}
#endif

// Defined in both builds, so contextSlot links even without the entry points.
void* _us_get_bundle_context_instance_test_bundle() { return bundleContext.load(); }

} // extern "C"

void* RecorderService::contextSlot() const { return _us_get_bundle_context_instance_test_bundle(); }

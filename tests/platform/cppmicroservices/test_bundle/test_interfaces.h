#pragma once

#include <string>
#include <vector>

// The two services of the framework's test bundle.
namespace kivo_test {

// What happened to the bundle's activators, across all of them:
// "create N", "start N", "stop N", "destroy N", N counting activators.
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual std::vector<std::string> events() const = 0;
    // The bundle's context slot as the bundle reads it now.
    virtual void* contextSlot() const = 0;
};

class Greeter {
public:
    virtual ~Greeter() = default;
    virtual std::string greet(const std::string& name) const = 0;
};

} // namespace kivo_test

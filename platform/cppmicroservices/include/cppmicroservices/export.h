#pragma once

// Symbols that cross between the framework, a bundle and the host. Bundles are
// built with hidden visibility, so whatever they must show is marked.
#define CPPMICROSERVICES_EXPORT __attribute__((visibility("default")))

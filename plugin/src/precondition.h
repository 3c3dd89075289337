#pragma once

#include <cstdio>
#include <cstdlib>

// A missing host object the host always hands over: stop here, in every build,
// rather than crash later on a null pointer.
#define KIVO_REQUIRE(condition, what, source)                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "ASSERT: \"%s\" in file %s, line %d\n", what, source, __LINE__);                      \
            std::fflush(stderr);                                                                                       \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Loads a module the way the host does, in a process that links none of the
// project's libraries: whatever the module needs it must find on its own.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bundle_probe <module>\n");
        return 2;
    }
    if (!::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
        std::printf("%s\n", ::dlerror());
        return 1;
    }
    std::printf("loaded\n");
    return 0;
}

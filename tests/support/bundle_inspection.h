#pragma once

#include <cppmicroservices/bundle_activator.h>
#include <cppmicroservices/bundle_archive.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Looks at a built bundle from the outside, the way binutils and unzip see it.
namespace bundle_inspection {

// The standard output of a shell command (its errors go to the test's log).
inline std::string run(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// The names `nm` lists with the given options, e.g. "-D --defined-only".
inline std::set<std::string> symbols(const std::string& nm, const std::string& options, const std::string& path)
{
    std::set<std::string> names;
    for (const std::string& line : lines(run(nm + " " + options + " " + quoted(path)))) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(type + " " + name);
    }
    return names;
}

inline std::set<std::string> entryPointSymbols(const std::string& bundle)
{
    return {"T _us_create_activator_" + bundle, "T _us_destroy_activator_" + bundle,
            "T _us_set_bundle_context_instance_" + bundle};
}

// What a built bundle must look like: the three entry points its only
// exports, the context getter kept local, and the archive read back.
inline void expectBuiltBundle(const std::string& nm, const std::string& unzip, const std::string& path,
                              const std::string& bundle)
{
    EXPECT_EQ(symbols(nm, "-D --defined-only", path), entryPointSymbols(bundle));
    EXPECT_EQ(symbols(nm, "", path).count("t _us_get_bundle_context_instance_" + bundle), 1u)
        << "the getter stays in the module, local";

    const cppmicroservices::BundleArchive archive = cppmicroservices::ReadBundleArchive(path);
    ASSERT_EQ(archive.entries.size(), 2u);
    EXPECT_EQ(archive.entries[0].name, bundle + "/manifest.json");
    EXPECT_EQ(archive.entries[0].storage, cppmicroservices::ArchiveEntry::Storage::Deflated);
    EXPECT_EQ(archive.entries[1].name, bundle + "/");
    EXPECT_EQ(archive.entries[1].storage, cppmicroservices::ArchiveEntry::Storage::Stored);
    EXPECT_EQ(archive.entries[1].size, 0u);
    EXPECT_EQ(archive.manifest.size(), 2u);
    EXPECT_TRUE(archive.manifest["bundle.symbolic_name"].is_string());
    EXPECT_EQ(archive.manifest["bundle.symbolic_name"], bundle);
    EXPECT_TRUE(archive.manifest["bundle.activator"].is_boolean());
    EXPECT_EQ(archive.manifest["bundle.activator"], true);

    // unzip finds the archive behind the image on its own and lists both entries.
    EXPECT_EQ(lines(run(unzip + " -Z1 " + quoted(path) + " 2>/dev/null")),
              (std::vector<std::string>{bundle + "/manifest.json", bundle + "/"}));
}

// The destroy entry point of a bundle the framework has loaded.
using DestroyActivator = void (*)(cppmicroservices::BundleActivator*);
inline DestroyActivator destroyEntryPoint(const std::string& path, const std::string& bundle)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    const std::string name = "_us_destroy_activator_" + bundle;
    return handle ? reinterpret_cast<DestroyActivator>(::dlsym(handle, name.c_str())) : nullptr;
}

} // namespace bundle_inspection

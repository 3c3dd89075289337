#pragma once

#include <cppmicroservices/export.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cppmicroservices {

// The zip archive appended behind a bundle's ELF image, with its offsets
// counted from the archive's own first byte.
struct ArchiveEntry {
    enum class Storage { Stored, Deflated, Other };

    std::string name;
    Storage storage = Storage::Other;
    std::uint64_t size = 0; // uncompressed
};

struct BundleArchive {
    std::uint64_t offset = 0;          // where the archive starts in the file: the ELF image's end
    std::vector<ArchiveEntry> entries; // in archive order
    std::string manifestEntry;         // "<name>/manifest.json"
    nlohmann::json manifest;
    std::string symbolicName;
};

// Only a manifest this small is read at all.
inline constexpr std::uint64_t kMaxManifestSize = 64 * 1024;

// Reads and checks the archive and its manifest: exactly one
// "<name>/manifest.json", a JSON object whose "bundle.symbolic_name" is that
// <name> and whose "bundle.activator" is true. Throws std::runtime_error
// saying what is wrong.
CPPMICROSERVICES_EXPORT BundleArchive ReadBundleArchive(const std::string& path);

} // namespace cppmicroservices

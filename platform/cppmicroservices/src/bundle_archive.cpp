/*
 * Finds the zip archive appended after a bundle's ELF image and reads and checks its manifest. The
 * image's end is the furthest byte reached by the ELF header, the segments, the sections with file
 * contents and both header tables; everything after it is opened with libzip as an archive of its
 * own, so zip offsets count from that point. The entries are listed, the single top-level
 * "<name>/manifest.json" is picked and read under a size cap and against its recorded size, then
 * parsed as JSON and checked for a well-formed symbolic name equal to its folder and a true
 * activator flag. Every failure surfaces as std::runtime_error through fail.
 */
#include <cppmicroservices/bundle_archive.h>

#include <zip.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace cppmicroservices {
namespace {

// Marked noreturn so callers need no value after it; every refusal in this file becomes a
// std::runtime_error with the reason as its text.
[[noreturn]] void fail(const std::string& reason) { throw std::runtime_error(reason); }

// The size is taken once by seeking to the end, which leaves the stream there; read therefore
// always seeks before reading.
class File {
public:
    explicit File(const std::string& path)
        : in_(path, std::ios::binary)
    {
        if (!in_) fail("cannot open the file");
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
    }

    std::uint64_t size() const { return size_; }

    // Exactly `length` bytes at `offset`, which the caller has checked against size().
    void read(std::uint64_t offset, void* data, std::size_t length)
    {
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(data), static_cast<std::streamsize>(length));
        // A short read sets the stream's failbit, so partial data is refused rather than returned.
        if (!in_) fail("cannot read the file");
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// A table of `count` entries of `entrySize` bytes at `offset` lies in the file.
void checkTable(const File& file, std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize,
                std::size_t expectedSize, const char* what)
{
    // An empty table is accepted whatever its offset and entry size say.
    if (count == 0) return;
    // Entries are read with sizeof of this build's struct, so a different stated entry size would
    // misread every entry.
    if (entrySize != expectedSize) fail(std::string("unexpected ELF ") + what + " entry size");
    // The offset is checked first so the subtraction cannot wrap; e.g. a 1000-byte file with a
    // table at 900 of three 56-byte entries needs 168 bytes but has 100, and fails.
    if (offset > file.size() || count * entrySize > file.size() - offset)
        fail(std::string("the ELF ") + what + " table lies beyond the end of the file");
}

// Where the ELF image ends: past its headers, segments, sections and tables.
// The bundle's archive starts there.
std::uint64_t elfImageEnd(File& file)
{
    ElfW(Ehdr) header;
    if (file.size() < sizeof header) fail("not an ELF file");
    file.read(0, &header, sizeof header);
    if (std::string(reinterpret_cast<const char*>(header.e_ident), SELFMAG) != ELFMAG) fail("not an ELF file");
    // The headers are read in native layout, so only images of the host's word size and
    // little-endian byte order are accepted.
    const unsigned char nativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (header.e_ident[EI_CLASS] != nativeClass || header.e_ident[EI_DATA] != ELFDATA2LSB)
        fail("not an ELF image of this platform");

    // The ELF header itself is the minimum end.
    std::uint64_t end = header.e_ehsize;
    // Same wrap-free bound check as checkTable, then grows end: a segment at 0x1000 of 0x200 bytes
    // makes end at least 0x1200.
    const auto reach = [&](std::uint64_t offset, std::uint64_t length, const char* what) {
        if (offset > file.size() || length > file.size() - offset)
            fail(std::string("an ELF ") + what + " lies beyond the end of the file");
        end = std::max(end, offset + length);
    };

    checkTable(file, header.e_phoff, header.e_phnum, header.e_phentsize, sizeof(ElfW(Phdr)), "program header");
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        // The stride is sizeof segment, which checkTable has already matched to e_phentsize.
        file.read(header.e_phoff + i * sizeof segment, &segment, sizeof segment);
        reach(segment.p_offset, segment.p_filesz, "segment");
    }
    // The header table itself counts too, since it may lie past the last segment.
    if (header.e_phnum > 0)
        reach(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), "program header table");

    std::uint64_t sections = header.e_shnum;
    if (sections == 0 && header.e_shoff != 0) {
        // Extended numbering: the count sits in the first section header.
        checkTable(file, header.e_shoff, 1, header.e_shentsize, sizeof(ElfW(Shdr)), "section header");
        // Only the first header is checked before its sh_size is trusted as the count for the full
        // table check below.
        ElfW(Shdr) first;
        file.read(header.e_shoff, &first, sizeof first);
        sections = first.sh_size;
    }
    checkTable(file, header.e_shoff, sections, header.e_shentsize, sizeof(ElfW(Shdr)), "section header");
    for (std::uint64_t i = 0; i < sections; ++i) {
        ElfW(Shdr) section;
        file.read(header.e_shoff + i * sizeof section, &section, sizeof section);
        // SHT_NOBITS sections take no bytes in the file, so their offset and size must not extend
        // the image.
        if (section.sh_type != SHT_NOBITS) reach(section.sh_offset, section.sh_size, "section");
    }
    // The section header table commonly sits last in the file, so it often sets the final end.
    if (sections > 0) reach(header.e_shoff, sections * sizeof(ElfW(Shdr)), "section header table");
    // Every byte from here to the end of the file is taken as the archive.
    return end;
}

struct ArchiveCloser {
    // zip_discard closes without writing anything back, which suits an archive opened read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

std::string zipError(zip_error_t& error)
{
    // The message is copied into a std::string before zip_error_fini releases the error's storage.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The archive from `offset` to the end of the file, read as a zip file of its own.
Archive openArchive(const std::string& path, std::uint64_t offset, std::uint64_t length)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source is limited to the bytes from offset for length, so libzip sees the appended
    // archive as a file of its own.
    zip_source_t* source = zip_source_file_create(path.c_str(), offset, static_cast<zip_int64_t>(length), &error);
    if (!source) fail("cannot read the appended archive: " + zipError(error));
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive structure.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // When opening fails the source is not taken over by libzip, so it is freed here.
        zip_source_free(source);
        fail("what follows the ELF image is not a zip archive: " + zipError(error));
    }
    // The error is finalised on success as well.
    zip_error_fini(&error);
    return Archive(archive);
}

std::vector<ArchiveEntry> listEntries(zip_t* archive)
{
    std::vector<ArchiveEntry> entries;
    // A negative count leaves the list empty, which findManifest then refuses.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            fail(std::string("cannot read the archive's directory: ") + zip_strerror(archive));
        ArchiveEntry entry;
        entry.name = stat.name;
        entry.size = stat.size;
        // Only stored and deflated entries are told apart; every other method is Other.
        entry.storage = stat.comp_method == ZIP_CM_STORE     ? ArchiveEntry::Storage::Stored
                        : stat.comp_method == ZIP_CM_DEFLATE ? ArchiveEntry::Storage::Deflated
                                                             : ArchiveEntry::Storage::Other;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The one entry "<name>/manifest.json" at the archive's top level.
const ArchiveEntry& findManifest(const std::vector<ArchiveEntry>& entries)
{
    static const std::string suffix = "/manifest.json";
    const ArchiveEntry* found = nullptr;
    for (const ArchiveEntry& entry : entries) {
        const std::string& name = entry.name;
        // The name must be longer than the suffix, so a bare "/manifest.json" with an empty folder
        // is skipped.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // The first slash must be the one before the suffix: "a/manifest.json" counts,
        // "a/b/manifest.json" does not.
        if (name.find('/') != name.size() - suffix.size()) continue;
        // A second match fails outright rather than letting archive order pick one.
        if (found) fail("the archive holds two manifests, " + found->name + " and " + name);
        found = &entry;
    }
    if (!found) fail("the archive holds no manifest \"<name>/manifest.json\"");
    return *found;
}

std::string readManifestText(zip_t* archive, const ArchiveEntry& entry)
{
    // Checked before allocating, since the buffer below is sized from the directory's stated size.
    if (entry.size > kMaxManifestSize)
        fail("the manifest " + entry.name + " is too large: " + std::to_string(entry.size) + " bytes, at most " +
             std::to_string(kMaxManifestSize));
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen(archive, entry.name.c_str(), 0));
    if (!file) fail("cannot open the manifest " + entry.name + ": " + zip_strerror(archive));

    std::string text(static_cast<std::size_t>(entry.size), '\0');
    std::size_t got = 0;
    for (;;) {
        // One byte of room past the stated size: the read that finds the end
        // is the one that checks the entry's checksum.
        char extra = 0;
        // With a stated size of 10: reads fill the 10 bytes, then one read goes into extra with
        // room 1; 0 bytes ends the loop, any byte means the entry is too long.
        char* into = got < text.size() ? &text[got] : &extra;
        const zip_uint64_t room = got < text.size() ? text.size() - got : 1;
        const zip_int64_t n = zip_fread(file.get(), into, room);
        if (n < 0) fail("cannot read the manifest " + entry.name + ": " + zip_file_strerror(file.get()));
        if (n == 0) break;
        // Data arriving after the buffer is full means the entry holds more than its directory
        // record.
        if (got == text.size()) fail("the manifest " + entry.name + " is longer than the archive says");
        got += static_cast<std::size_t>(n);
    }
    // The end came before the stated size was reached.
    if (got != text.size()) fail("the manifest " + entry.name + " is shorter than the archive says");
    return text;
}

bool isBundleName(const std::string& name)
{
    // ASCII letters, digits and underscore only; an empty name is refused.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

BundleArchive ReadBundleArchive(const std::string& path)
{
    BundleArchive result;
    std::uint64_t length = 0;
    {
        // The stream lives only in this block, so it is closed before libzip opens the same file
        // again.
        File file(path);
        result.offset = elfImageEnd(file);
        // The reach checks keep the end within the file, so this cannot wrap.
        length = file.size() - result.offset;
    }
    if (length == 0) fail("nothing is appended after its ELF image, so it has no manifest");

    const Archive archive = openArchive(path, result.offset, length);
    result.entries = listEntries(archive.get());
    // The reference points into result.entries, which is not changed again before returning.
    const ArchiveEntry& entry = findManifest(result.entries);
    result.manifestEntry = entry.name;
    const std::string text = readManifestText(archive.get(), entry);

    const std::string where = "the manifest " + entry.name;
    try {
        // Parse errors arrive as nlohmann exceptions and are turned into runtime errors naming the
        // entry.
        result.manifest = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        fail(where + " is not valid JSON: " + e.what());
    }
    if (!result.manifest.is_object()) fail(where + " is not a JSON object");
    const auto name = result.manifest.find("bundle.symbolic_name");
    if (name == result.manifest.end() || !name->is_string()) fail(where + " has no \"bundle.symbolic_name\" string");
    result.symbolicName = name->get<std::string>();
    // The name becomes part of the entry points' symbol names.
    if (!isBundleName(result.symbolicName))
        fail(where + " names the bundle \"" + result.symbolicName + "\", which is not a bundle name");
    // The folder must equal the declared name: "a/manifest.json" must declare "a".
    if (entry.name != result.symbolicName + "/manifest.json")
        fail(where + " names the bundle \"" + result.symbolicName + "\", not its own folder");
    const auto activator = result.manifest.find("bundle.activator");
    // Only the JSON boolean true passes; a string "true" or the number 1 is refused.
    if (activator == result.manifest.end() || !activator->is_boolean() || !activator->get<bool>())
        fail(where + " does not declare \"bundle.activator\": true");
    return result;
}

} // namespace cppmicroservices

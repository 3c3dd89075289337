/*
 * Tests the bundle framework against a real built test bundle: installing, starting, stopping,
 * failed starts, and the files and manifests it refuses, each with its reason. The fixture gives
 * every test its own Framework and a private temporary folder, which the destructor deletes.
 * Helpers build zip archives with libzip and append them to the bundle's ELF image to make broken
 * bundle files. The tests watch the bundle through its Recorder service. Its event list numbers
 * activators across the whole process, so the tests compare the last few events with the newest
 * activator number rather than with fixed numbers.
 */
#include "bundle_inspection.h"
#include "test_bundle/test_interfaces.h"

#include <cppmicroservices/framework.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

using cppmicroservices::Any;
using cppmicroservices::any_cast;
using cppmicroservices::Bundle;
using cppmicroservices::Framework;
using cppmicroservices::ServiceProperties;
using cppmicroservices::ServiceReference;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, because the iterator on a failed stream
// already equals the end iterator.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the statement. Binary mode keeps the
// bytes unchanged.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The last `count` events the test bundle's activators recorded.
std::vector<std::string> lastEvents(const kivo_test::Recorder& recorder, std::size_t count)
{
    const std::vector<std::string> all = recorder.events();
    // min keeps the start inside the vector. With 5 events and count 2 this returns events 3 and
    // 4; with count 9 it returns all 5.
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
}

// The number the last created activator carries.
int lastActivator(const kivo_test::Recorder& recorder)
{
    // Stays 0 when no activator has been created yet.
    int id = 0;
    // Every "create N" overwrites id, so the last one wins. substr(7) skips the 7 characters of
    // "create ", so "create 3" gives 3.
    for (const std::string& event : recorder.events())
        if (event.rfind("create ", 0) == 0) id = std::stoi(event.substr(7));
    return id;
}

// Builds the expected event text: n("start", 2) is "start 2".
std::string n(const char* event, int id) { return event + (" " + std::to_string(id)); }

// Each test gets a fresh Framework and a fresh folder for the bundle files it writes.
class FrameworkTest : public ::testing::Test {
protected:
    FrameworkTest()
    {
        std::string pattern = (fs::temp_directory_path() / "kivo_bundles_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the pattern's buffer in place and creates the folder
        // under that name.
        dir_ = ::mkdtemp(pattern.data());
    }
    // Removes the folder together with every archive and bundle file a test wrote into it.
    ~FrameworkTest() override { fs::remove_all(dir_); }

    std::shared_ptr<kivo_test::Recorder> recorder()
    {
        const auto refs = framework.GetServiceReferences<kivo_test::Recorder>();
        // Returns null unless exactly one Recorder is registered. That is the case only while the
        // bundle is active.
        return refs.size() == 1 ? framework.GetService<kivo_test::Recorder>(refs[0]) : nullptr;
    }

    // The test bundle's ELF image without its archive.
    std::string image() const
    {
        // The offset is where the appended archive begins. Keeping only the bytes before it gives
        // a bare image to which tests append archives of their own.
        const auto offset = cppmicroservices::ReadBundleArchive(TEST_BUNDLE).offset;
        return readFile(TEST_BUNDLE).substr(0, offset);
    }

    // One archive entry. The method defaults to deflate; ZIP_CM_STORE leaves the content's bytes
    // as they are in the archive.
    struct Entry {
        std::string name;
        std::string content;
        zip_int32_t method = ZIP_CM_DEFLATE;
    };

    // A zip archive of its own, offsets from its first byte; a name ending
    // in '/' is a folder.
    std::string archive(const std::vector<Entry>& entries) const
    {
        // The archive is built as a real file in the test folder, read back as bytes, then
        // deleted, so repeated calls never collide.
        const fs::path path = dir_ / "archive.zip";
        int error = 0;
        // ZIP_TRUNCATE starts from an empty archive, even if an earlier call left a file at this
        // path.
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const Entry& entry : entries) {
            // An entry whose name ends in '/' becomes a folder entry with no content. Names must
            // not be empty, since back() is read.
            if (entry.name.back() == '/') {
                zip_dir_add(zip, entry.name.c_str(), 0);
                continue;
            }
            // The buffer source points into the caller's Entry. The entries must stay alive until
            // zip_close, which is when libzip writes the archive.
            zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
            const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, 0);
            // The compression is set per file through the index that zip_file_add returned.
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), entry.method, 0);
        }
        zip_close(zip);
        std::string bytes = readFile(path);
        fs::remove(path);
        return bytes;
    }

    std::string manifestArchive(const std::string& name, const std::string& manifest,
                                zip_int32_t method = ZIP_CM_DEFLATE) const
    {
        // Places the manifest directly inside a top-level folder called `name` and adds that
        // folder's own entry. This is the layout the framework accepts when the folder matches the
        // manifest's symbolic name.
        return archive({{name + "/manifest.json", manifest, method}, {name + "/", ""}});
    }

    std::string file(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = dir_ / name;
        writeFile(path, bytes);
        // The returned path is the one that appears in the framework's refusal messages.
        return path.string();
    }

    // Why the framework refuses the file, or "installed".
    std::string refusal(const std::string& path)
    {
        // Only std::runtime_error is turned into a reason string. Any other exception leaves the
        // helper and fails the test.
        try {
            framework.InstallBundle(path);
            return "installed";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }

    Framework framework;
    fs::path dir_;
};

// The smallest manifest the framework accepts: a symbolic name equal to its folder, and
// "bundle.activator" set to the boolean true.
const char* const kManifest = R"({"bundle.symbolic_name":"test_bundle","bundle.activator":true})";

TEST_F(FrameworkTest, TestBundleIsBuiltAsABundle)
{
    // Checks the built TEST_BUNDLE with the tools at KIVO_NM and KIVO_UNZIP, for the bundle name
    // "test_bundle".
    bundle_inspection::expectBuiltBundle(KIVO_NM, KIVO_UNZIP, TEST_BUNDLE, "test_bundle");
}

TEST_F(FrameworkTest, InstallReadsTheManifestAndStartsNothing)
{
    Bundle bundle = framework.InstallBundle(TEST_BUNDLE);
    EXPECT_EQ(bundle.GetSymbolicName(), "test_bundle");
    // The location is the canonical form of the installed path.
    EXPECT_EQ(bundle.GetLocation(), fs::canonical(TEST_BUNDLE).string());
    EXPECT_EQ(bundle.GetState(), Bundle::State::Installed);
    EXPECT_EQ(bundle.GetArchive().manifestEntry, "test_bundle/manifest.json");
    // Installing alone runs no activator, so no Recorder is registered yet.
    EXPECT_TRUE(framework.GetServiceReferences<kivo_test::Recorder>().empty());

    // The same file again is the same bundle.
    Bundle again = framework.InstallBundle(TEST_BUNDLE);
    // Installing the same file a second time returns a handle to the same bundle, so starting the
    // first handle makes the second Active.
    bundle.Start();
    EXPECT_EQ(again.GetState(), Bundle::State::Active);
}

TEST_F(FrameworkTest, StartRegistersBothServicesInOrderWithTypedProperties)
{
    Bundle bundle = framework.InstallBundle(TEST_BUNDLE);
    bundle.Start();
    EXPECT_EQ(bundle.GetState(), Bundle::State::Active);

    const std::vector<ServiceReference> recorders = framework.GetServiceReferences<kivo_test::Recorder>();
    const std::vector<ServiceReference> greeters = framework.GetServiceReferences("kivo_test::Greeter");
    ASSERT_EQ(recorders.size(), 1u);
    ASSERT_EQ(greeters.size(), 1u);
    EXPECT_EQ(recorders[0].GetInterfaceId(), "kivo_test::Recorder");
    EXPECT_EQ(greeters[0].GetInterfaceId(), "kivo_test::Greeter");
    EXPECT_EQ(greeters[0].GetBundleName(), "test_bundle");
    // Service ids rise with registration order, and the activator registers the Recorder before
    // the Greeter.
    EXPECT_LT(recorders[0].GetServiceId(), greeters[0].GetServiceId()) << "the recorder is registered first";

    // One property map, its "Name" changed between the registrations; a text
    // literal arrives as a std::string, a number as an int.
    for (const auto& [ref, name] : {std::pair{recorders[0], "recorder"}, std::pair{greeters[0], "greeter"}}) {
        SCOPED_TRACE(name);
        // Exactly three properties are expected: VendorName, Version and Name.
        EXPECT_EQ(ref.GetProperties().size(), 3u);
        const Any vendor = ref.GetProperty("VendorName");
        const Any version = ref.GetProperty("Version");
        // The pointer form of any_cast returns null when the stored type differs. These asserts
        // check the type, not just the value: the text literal must arrive as std::string, and the
        // number 2 as int.
        ASSERT_NE(any_cast<std::string>(&vendor), nullptr);
        EXPECT_EQ(any_cast<std::string>(vendor), "kivo-test");
        ASSERT_NE(any_cast<int>(&version), nullptr);
        EXPECT_EQ(any_cast<int>(version), 2);
        EXPECT_EQ(any_cast<std::string>(ref.GetProperty("Name")), name);
        // Asking for an absent key yields an empty Any rather than an exception.
        EXPECT_TRUE(ref.GetProperty("Missing").Empty());
    }

    // Lookup by properties matches type and value.
    EXPECT_EQ(framework.GetServiceReferences<kivo_test::Greeter>({{"Name", "greeter"}, {"Version", 2}}).size(), 1u);
    // The string "2" does not match the int 2, because a filter compares types as well as values.
    EXPECT_TRUE(framework.GetServiceReferences<kivo_test::Greeter>({{"Version", "2"}}).empty());
    EXPECT_TRUE(framework.GetServiceReferences<kivo_test::Greeter>({{"Name", "recorder"}}).empty());
    // A key the service does not carry matches nothing.
    EXPECT_TRUE(framework.GetServiceReferences<kivo_test::Greeter>({{"Color", "red"}}).empty());

    EXPECT_EQ(framework.GetService<kivo_test::Greeter>(greeters[0])->greet("vehicle"), "hello vehicle");
    // Asking for a Recorder through the Greeter's reference throws std::invalid_argument rather
    // than returning null.
    EXPECT_THROW(framework.GetService<kivo_test::Recorder>(greeters[0]), std::invalid_argument);

    const std::shared_ptr<kivo_test::Recorder> events = recorder();
    const int id = lastActivator(*events);
    EXPECT_THAT(lastEvents(*events, 2), ElementsAre(n("create", id), n("start", id)));
    // contextSlot reads the slot the framework fills through the bundle's set-context entry point.
    EXPECT_NE(events->contextSlot(), nullptr) << "the framework set the bundle's context";
}

TEST_F(FrameworkTest, StopReleasesTheServicesAndDestroysTheActivator)
{
    Bundle bundle = framework.InstallBundle(TEST_BUNDLE);
    bundle.Start();
    const std::shared_ptr<kivo_test::Recorder> events = recorder();
    const ServiceReference greeterRef = framework.GetServiceReferences<kivo_test::Greeter>().at(0);
    // A weak_ptr, so the test itself owns nothing. Its expiry after Stop shows that no owner is
    // left.
    std::weak_ptr<kivo_test::Greeter> greeter = framework.GetService<kivo_test::Greeter>(greeterRef);
    const int id = lastActivator(*events);

    bundle.Stop();
    EXPECT_EQ(bundle.GetState(), Bundle::State::Installed);
    EXPECT_TRUE(greeter.expired()) << "the framework holds the service no longer";
    // The old reference stays usable but yields null once the service is gone.
    EXPECT_EQ(framework.GetService<kivo_test::Greeter>(greeterRef), nullptr);
    EXPECT_TRUE(framework.GetServiceReferences<kivo_test::Recorder>().empty());
    EXPECT_THAT(lastEvents(*events, 4), ElementsAre(n("create", id), n("start", id), n("stop", id), n("destroy", id)));
    // After Stop the framework has set the bundle's context slot back to null.
    EXPECT_EQ(events->contextSlot(), nullptr);
    const std::size_t stopped = events->events().size();
    // No new events prove the second Stop ran no activator code.
    bundle.Stop(); // stopping a stopped bundle does nothing
    EXPECT_EQ(events->events().size(), stopped);

    // A second start: a new activator and new services.
    bundle.Start();
    const std::vector<ServiceReference> greeters = framework.GetServiceReferences<kivo_test::Greeter>();
    ASSERT_EQ(greeters.size(), 1u);
    // Registrations made by the second start get new, higher ids.
    EXPECT_GT(greeters[0].GetServiceId(), greeterRef.GetServiceId());
    // Every create increments the activator number by one, so the new activator is id + 1.
    EXPECT_THAT(lastEvents(*events, 2), ElementsAre(n("create", id + 1), n("start", id + 1)));
}

TEST_F(FrameworkTest, DestroyEntryPointIgnoresNull)
{
    framework.InstallBundle(TEST_BUNDLE).Start();
    // Looks up the bundle's exported destroy function directly, outside the framework.
    const auto destroy = bundle_inspection::destroyEntryPoint(TEST_BUNDLE, "test_bundle");
    ASSERT_NE(destroy, nullptr);
    const std::shared_ptr<kivo_test::Recorder> events = recorder();
    const std::size_t before = events->events().size();
    // The destroy entry point deletes its argument, and deleting null does nothing, so no
    // "destroy" event may appear.
    destroy(nullptr);
    EXPECT_EQ(events->events().size(), before);
}

TEST_F(FrameworkTest, FailedStartLeavesNothingBehind)
{
    Bundle bundle = framework.InstallBundle(TEST_BUNDLE);
    ::setenv("KIVO_TEST_BUNDLE_FAIL_START", "1", 1);
    try {
        bundle.Start();
        ADD_FAILURE() << "the activator's error must reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "start failed on purpose");
    }
    ::unsetenv("KIVO_TEST_BUNDLE_FAIL_START");
    EXPECT_EQ(bundle.GetState(), Bundle::State::Installed);
    EXPECT_TRUE(framework.GetServiceReferences<kivo_test::Recorder>().empty())
        << "what the failed start registered is gone";

    bundle.Start();
    const std::shared_ptr<kivo_test::Recorder> events = recorder();
    const int id = lastActivator(*events);
    // The failed activator is destroyed without a "stop" event, and the retry creates the next
    // one. For example, if the retry is activator 5, the failed one was 4.
    EXPECT_THAT(lastEvents(*events, 5), ElementsAre(n("create", id - 1), n("start", id - 1), n("destroy", id - 1),
                                                    n("create", id), n("start", id)));
}

TEST_F(FrameworkTest, DestroyingTheFrameworkStopsItsBundles)
{
    std::shared_ptr<kivo_test::Recorder> events;
    {
        // A Framework of its own in an inner scope; its destructor runs at the closing brace while
        // the bundle is still active.
        Framework scoped;
        scoped.InstallBundle(TEST_BUNDLE).Start();
        const auto refs = scoped.GetServiceReferences<kivo_test::Recorder>();
        // The shared_ptr is kept beyond the scope, so the Recorder can still be read after the
        // Framework is gone.
        events = scoped.GetService<kivo_test::Recorder>(refs.at(0));
    }
    const int id = lastActivator(*events);
    EXPECT_THAT(lastEvents(*events, 2), ElementsAre(n("stop", id), n("destroy", id)));
}

TEST_F(FrameworkTest, RefusesBadFilesAndManifestsWithAReason)
{
    // The bare image, used as the base of every broken bundle below.
    const std::string elf = image();
    const std::string good = manifestArchive("test_bundle", kManifest);
    // Stored uncompressed, so the manifest's text appears verbatim in the archive bytes.
    std::string damaged = manifestArchive("test_bundle", kManifest, ZIP_CM_STORE);
    // The first `test_bundle",` in the bytes is inside the stored manifest text, not in the entry
    // names. Changing its first letter alters the content while the recorded checksum stays the
    // same.
    damaged[damaged.find("test_bundle\",")] = 'T'; // the stored text no longer fits its checksum
    // kManifest padded with spaces to kMaxManifestSize + 1 bytes. The padding keeps the JSON
    // valid, so only the size can cause the refusal. The expected "65537 bytes" fixes the limit at
    // 65536.
    const std::string tooLarge = kManifest +
                                 std::string(cppmicroservices::kMaxManifestSize + 1 - std::string(kManifest).size(),
                                             ' ');

    struct Row {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Each row pairs a file's bytes with a substring its refusal message must contain.
    const std::vector<Row> rows = {
        {"not an ELF file", "just some text", "not an ELF file"},
        {"no archive", elf, "nothing is appended after its ELF image"},
        {"garbage behind the image", elf + "this is not an archive", "is not a zip archive"},
        {"truncated archive", elf + good.substr(0, good.size() - 4), "is not a zip archive"},
        {"archive without manifest", elf + archive({{"test_bundle/", ""}}), "holds no manifest"},
        {"manifest one folder too deep", elf + archive({{"a/test_bundle/manifest.json", kManifest}}),
         "holds no manifest"},
        {"two manifests", elf + archive({{"test_bundle/manifest.json", kManifest}, {"other/manifest.json", kManifest}}),
         "two manifests"},
        {"not JSON", elf + manifestArchive("test_bundle", R"({"bundle.symbolic_name": )"), "is not valid JSON"},
        {"not an object", elf + manifestArchive("test_bundle", R"(["test_bundle", true])"), "not a JSON object"},
        {"name missing", elf + manifestArchive("test_bundle", R"({"bundle.activator":true})"),
         R"(has no "bundle.symbolic_name" string)"},
        {"name not a string",
         elf + manifestArchive("test_bundle", R"({"bundle.symbolic_name":7,"bundle.activator":true})"),
         R"(has no "bundle.symbolic_name" string)"},
        {"name not usable in a symbol",
         elf + manifestArchive("test-bundle", R"({"bundle.symbolic_name":"test-bundle","bundle.activator":true})"),
         "not a bundle name"},
        {"name not the manifest's folder", elf + manifestArchive("other", kManifest), "not its own folder"},
        {"activator missing", elf + manifestArchive("test_bundle", R"({"bundle.symbolic_name":"test_bundle"})"),
         R"(does not declare "bundle.activator": true)"},
        {"activator false",
         elf + manifestArchive("test_bundle", R"({"bundle.symbolic_name":"test_bundle","bundle.activator":false})"),
         R"(does not declare "bundle.activator": true)"},
        {"activator a text",
         elf + manifestArchive("test_bundle", R"({"bundle.symbolic_name":"test_bundle","bundle.activator":"true"})"),
         R"(does not declare "bundle.activator": true)"},
        {"manifest over the size limit", elf + manifestArchive("test_bundle", tooLarge), "is too large: 65537 bytes"},
        {"manifest damaged", elf + damaged, "cannot read the manifest test_bundle/manifest.json"},
    };
    // Every row is written to its own file, bad_0.so, bad_1.so and so on, so each message names a
    // distinct path.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::string path = file("bad_" + std::to_string(i) + ".so", rows[i].bytes);
        const std::string reason = refusal(path);
        // Every refusal starts with the same prefix, which names the path.
        EXPECT_THAT(reason, HasSubstr("cannot install the bundle " + path + ": "));
        EXPECT_THAT(reason, HasSubstr(rows[i].reason));
    }

    // A manifest right at the limit is still read.
    const std::string atLimit = tooLarge.substr(0, cppmicroservices::kMaxManifestSize);
    EXPECT_EQ(cppmicroservices::ReadBundleArchive(file("at_limit.so", elf + manifestArchive("test_bundle", atLimit)))
                  .symbolicName,
              "test_bundle");
}

TEST_F(FrameworkTest, RefusesAFileItCannotLoadAsTheManifestSays)
{
    // A path that was never created.
    EXPECT_THAT(refusal((dir_ / "gone.so").string()), HasSubstr("cannot open the file"));

    // The manifest names another bundle than the entry points carry.
    const std::string renamed = file(
        "renamed.so", image() + manifestArchive("other_bundle", R"({"bundle.symbolic_name":"other_bundle",)"
                                                                R"("bundle.activator":true})"));
    // The image exports the entry points for test_bundle, but the manifest names other_bundle. The
    // message lists all three missing symbols for that name.
    EXPECT_THAT(refusal(renamed), HasSubstr("does not export _us_create_activator_other_bundle, "
                                            "_us_destroy_activator_other_bundle, "
                                            "_us_set_bundle_context_instance_other_bundle"));

    // TEST_BUNDLE_NO_ENTRY is the build of the test bundle without its entry points.
    EXPECT_THAT(refusal(TEST_BUNDLE_NO_ENTRY), HasSubstr("does not export _us_create_activator_test_bundle"));

    // Another file of an installed bundle's name.
    framework.InstallBundle(TEST_BUNDLE);
    // A byte-for-byte copy at another path carries the same symbolic name, so it is refused rather
    // than installed as a second bundle.
    EXPECT_THAT(refusal(file("copy.so", readFile(TEST_BUNDLE))),
                HasSubstr("a bundle named test_bundle is already installed"));
}

} // namespace

/*
 * Tests how the Opus and OpenAL entry points are loaded through dlopen. Each load_*_dyn_api tries
 * its file names in order and fills a table of function pointers, and the table counts as usable
 * only when its required entries resolve. DynApiOnce and the ensure_*_loaded functions keep their
 * first outcome, and the *_library_files lists put an environment override first. The FAKE_*
 * macros give library paths whose exports differ as the case names state.
 */
#include "media/audio_libraries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace {

// Returns the canonical path of the shared object that contains address, or an empty string;
// canonical resolves symlinks so the result compares with canonical paths below.
std::string libraryOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
    return std::filesystem::canonical(info.dli_fname).string();
}

// The Opus names tried by default, in this order; a later test checks that opus_library_files
// returns exactly this list when no override is set.
const std::vector<std::string> kDebianOpus{"libzelOpus.so.1", "libzelOpus.so", "libopus.so.0"};

}  // namespace

// Needs the listed Opus and OpenAL libraries to be installed on the system.
TEST(AudioLibraries, DebianLibrariesFillBothTables) {
    OpusDynApi opus;
    ASSERT_TRUE(load_opus_dyn_api(kDebianOpus, opus));
    EXPECT_TRUE(opus.hasEncoder());
    EXPECT_NE(opus.opus_encoder_ctl, nullptr);
    ASSERT_NE(opus.opus_strerror, nullptr);
    EXPECT_STREQ(opus.opus_strerror(0), "success");

    OpenAlDynApi openal;
    ASSERT_TRUE(load_openal_dyn_api({"libOpenAL.so.1", "libOpenAL.so", "libopenal.so.1"}, openal));
    EXPECT_NE(openal.alcGetError, nullptr);
}

// Which entry points a library exports decides whether its table is usable.
struct LibraryCase {
    const char* name;
    const char* file;
    bool openal;
    bool usable;
    bool hasOptional;  // Opus: the encoder trio; OpenAL: alcGetError
};
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

class AudioLibraryRules : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(AudioLibraryRules, UsableRuleFollowsTheExportedSymbols) {
    const LibraryCase& c = GetParam();
    if (c.openal) {
        OpenAlDynApi api;
        EXPECT_EQ(load_openal_dyn_api({c.file}, api), c.usable);
        // The handle stays set even when the table is unusable, because the file opened but lacked
        // required symbols.
        EXPECT_NE(api.handle, nullptr);
        EXPECT_EQ(api.alcGetError != nullptr, c.hasOptional);
    } else {
        OpusDynApi api;
        EXPECT_EQ(load_opus_dyn_api({c.file}, api), c.usable);
        EXPECT_NE(api.handle, nullptr);
        EXPECT_EQ(api.hasEncoder(), c.hasOptional);
        EXPECT_EQ(api.opus_encoder_ctl != nullptr, c.hasOptional);
    }
}

// The last row loads the OpenAL test library as Opus: the file opens, but no Opus names resolve,
// so the table is unusable and has no encoder.
INSTANTIATE_TEST_SUITE_P(
    Libraries, AudioLibraryRules,
    ::testing::Values(LibraryCase{"OpusDecoderOnlyPlaysButCannotRecord", FAKE_OPUS_DECODER_ONLY, false, true, false},
                      LibraryCase{"OpenAlCaptureStandIn", FAKE_OPENAL, true, true, true},
                      LibraryCase{"OpenAlWithoutGetErrorIsUsable", FAKE_OPENAL_NO_GET_ERROR, true, true, false},
                      LibraryCase{"OpenAlWithoutCaptureSamplesIsNot", FAKE_OPENAL_NO_CAPTURE_SAMPLES, true, false,
                                  true},
                      LibraryCase{"OpusNamesInAnOpenAlLibraryAreMissing", FAKE_OPENAL, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioLibraries, UnversionedNameIsUsedWhenTheVersionedOneIsMissing) {
    TempDir dir;
    const std::string copy = dir.file("libOpenAL.so");
    std::filesystem::copy_file(FAKE_OPENAL, copy);
    OpenAlDynApi api;
    // The first name does not exist in the temp directory, so the loader must fall through to the
    // copy; dladdr on a loaded function then shows which file served it.
    ASSERT_TRUE(load_openal_dyn_api({dir.file("libOpenAL.so.1"), copy}, api));
    EXPECT_EQ(libraryOf(reinterpret_cast<void*>(api.alcCaptureStart)), std::filesystem::canonical(copy).string());
}

TEST(AudioLibraries, NoLibraryLeavesAnEmptyTable) {
    TempDir dir;
    OpusDynApi api;
    // An empty name is among the candidates too; every one must fail, leaving the handle and the
    // entries null.
    EXPECT_FALSE(load_opus_dyn_api({dir.file("libzelOpus.so.1"), dir.file("libzelOpus.so"), ""}, api));
    EXPECT_EQ(api.handle, nullptr);
    EXPECT_EQ(api.opus_decode, nullptr);
}

TEST(AudioLibraries, FirstOutcomeHoldsAndAMissingLibraryIsNotLookedForAgain) {
    TempDir dir;
    const std::string file = dir.file("libOpenAL.so.1");
    DynApiOnce<OpenAlDynApi> once;
    // A failed first load is remembered: tried() becomes true, and later calls return null even
    // after the file appears. A successful load is kept as well, returning the same table after
    // its file is removed.
    EXPECT_EQ(once.get(load_openal_dyn_api, {file}), nullptr);
    EXPECT_TRUE(once.tried());
    std::filesystem::copy_file(FAKE_OPENAL, file);  // appears later: too late
    EXPECT_EQ(once.get(load_openal_dyn_api, {file}), nullptr);

    DynApiOnce<OpenAlDynApi> found;
    OpenAlDynApi* first = found.get(load_openal_dyn_api, {file});
    ASSERT_NE(first, nullptr);
    std::filesystem::remove(file);
    EXPECT_EQ(found.get(load_openal_dyn_api, {file}), first);
}

TEST(AudioLibraries, DlsymRequiredRefusesBadArgumentsAndUnknownNames) {
    void* handle = dlopen(FAKE_OPENAL, RTLD_LAZY);
    ASSERT_NE(handle, nullptr);
    // dlsym_required must return null for a null handle, a null or empty name, and an unknown
    // symbol.
    EXPECT_EQ(dlsym_required(nullptr, "alcCaptureStart"), nullptr);
    EXPECT_EQ(dlsym_required(handle, nullptr), nullptr);
    EXPECT_EQ(dlsym_required(handle, ""), nullptr);
    EXPECT_EQ(dlsym_required(handle, "alcCaptureNothing"), nullptr);
    EXPECT_NE(dlsym_required(handle, "alcCaptureStart"), nullptr);
}

TEST(AudioLibraries, DeviceNamesComeFirstThenDebianAndTheOverrideBeforeAll) {
    unsetenv("CORVID_OPUS_LIBRARY");
    EXPECT_EQ(opus_library_files(), kDebianOpus);
    // The override path goes ahead of the default names, which keep their order; each variable is
    // unset afterwards so later tests in the process do not see it.
    setenv("CORVID_OPENAL_LIBRARY", "/opt/al/libstandin.so", 1);
    EXPECT_EQ(openal_library_files(),
              (std::vector<std::string>{"/opt/al/libstandin.so", "libOpenAL.so.1", "libOpenAL.so", "libopenal.so.1"}));
    unsetenv("CORVID_OPENAL_LIBRARY");
}

TEST(AudioLibraries, ProcessTablesTakeTheOverrideAndKeepTheirFirstOutcome) {
    // Because the process-wide table keeps its first outcome, the override only takes effect if
    // nothing earlier in the process has loaded OpenAL.
    setenv("CORVID_OPENAL_LIBRARY", FAKE_OPENAL, 1);
    OpenAlDynApi* api = ensure_openal_dyn_api_loaded();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(libraryOf(reinterpret_cast<void*>(api->alcCaptureOpenDevice)),
              std::filesystem::canonical(FAKE_OPENAL).string());
    unsetenv("CORVID_OPENAL_LIBRARY");
    EXPECT_EQ(ensure_openal_dyn_api_loaded(), api);

    // The Opus table comes from the default names, so this part needs an installed Opus library
    // that has the encoder.
    OpusDynApi* opus = ensure_opus_dyn_api_loaded();
    ASSERT_NE(opus, nullptr);
    EXPECT_TRUE(opus->hasEncoder());
    EXPECT_EQ(ensure_opus_dyn_api_loaded(), opus);
}

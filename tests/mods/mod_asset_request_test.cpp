// The file-check request of a required asset: the filter bytes the dialog
// receives, the strict checks, and records that keep pointing at their own bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "mod_selection_fixture.hpp"
#include "mods/mod_asset_request.hpp"
#include "runtime/files/file_check.hpp"

namespace halvane::test {
namespace {

// The literal's bytes without the terminator the compiler adds.
template <std::size_t N> std::string bytes(const char (&text)[N]) {
    // N counts the terminator, so "a\0b" has N = 4 and yields 3 bytes. Passing the length keeps
    // the embedded zeros; building from a plain pointer would stop at the first one.
    return std::string(text, N - 1);
}

// A filter is a run of label and pattern pairs, each part ended by a zero byte, with one more zero
// closing the list. Each extension appears as given and then in upper case, so "BIN" is listed
// twice.
TEST(ModAssetRequest, FilterBytesAndStrictRequest) {
    const struct {
        std::vector<std::string> extensions;
        std::string filter;
    } cases[] = {
        {{"sf2", "bin"},
         bytes(
             "Sound (*.sf2;*.SF2;*.bin;*.BIN)\0*.sf2;*.SF2;*.bin;*.BIN\0All Files (*.*)\0*.*\0\0")},
        {{"BIN"}, bytes("Sound (*.BIN;*.BIN)\0*.BIN;*.BIN\0All Files (*.*)\0*.*\0\0")},
        {{"mp3"}, bytes("Sound (*.mp3;*.MP3)\0*.mp3;*.MP3\0All Files (*.*)\0*.*\0\0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extensions[0]);
        ModAsset a = asset("f", "sound", "Sound");
        a.extensions = c.extensions;
        const ModAssetRequest r = mod_choose_asset(a);
        EXPECT_EQ(r.filter, c.filter);
        // The request borrows its pointer from the record's own filter string, so it is valid only
        // while that string lives unchanged.
        ASSERT_EQ(r.request.filters, r.filter.c_str());
        // Compares by length, since a C string comparison would end at the first zero and miss the
        // patterns.
        EXPECT_EQ(std::memcmp(r.request.filters, c.filter.data(), c.filter.size()), 0);
        EXPECT_EQ(r.filter.substr(r.filter.size() - 2), std::string(2, '\0'));
        EXPECT_EQ(r.label, "Sound");
        EXPECT_EQ(r.title, "Select Sound");
        EXPECT_EQ(r.request.label, "Sound");
        EXPECT_EQ(r.request.title, "Select Sound");
        EXPECT_EQ(r.request.remember_file, "");
        EXPECT_EQ(r.request.expected_size, kAssetBytes.size());
        EXPECT_EQ(r.request.expected_sha1, a.sha1);
        EXPECT_EQ(r.request.expected_crc32, 0u);
        EXPECT_EQ(r.request.mismatch_is_error, 1);
        EXPECT_EQ(r.request.remember, 0);
    }
}

TEST(ModAssetRequest, CopiesAndMovesPointAtTheirOwnBytes) {
    ModAsset a = asset("f", "sound", "A name long enough to live outside the string itself");
    a.extensions = {"sf2"};
    // Held by pointer so that the source can be destroyed before the copies are checked; one still
    // pointing into it would then be caught.
    auto original = std::make_unique<ModAssetRequest>(mod_choose_asset(a));
    // Saved before the move below, which may empty the source's string.
    const std::string want = original->filter;

    ModAssetRequest copied(*original);
    ModAssetRequest assigned;
    assigned = *original;
    ModAssetRequest moved(std::move(*original));
    ModAssetRequest move_assigned;
    move_assigned = mod_choose_asset(a);
    original.reset();

    for (const ModAssetRequest* r : {&copied, &assigned, &moved, &move_assigned}) {
        ASSERT_EQ(r->request.filters, r->filter.c_str());
        EXPECT_EQ(std::string(r->request.filters, want.size()), want);
    }

    // Short texts move by copy: the source must not keep pointing at the target.
    ModAsset small = asset("f", "s", "S");
    ModAssetRequest from = mod_choose_asset(small);
    ModAssetRequest to(std::move(from));
    EXPECT_EQ(to.request.filters, to.filter.c_str());
    EXPECT_EQ(from.request.filters, from.filter.c_str());
}

TEST(ModAssetRequest, TheFileCheckRefusesAnotherDigest) {
    TempDir dir;
    const ModAssetRequest r = mod_choose_asset(asset("f", "sound", "Sound"));
    std::vector<std::uint8_t> other = kAssetBytes;
    // Flips one bit and keeps the length, so the size check passes and the digest has to be what
    // refuses the file.
    other.back() ^= 0x20;
    write_file(dir.file("other.sf2"), other);
    write_file(dir.file("good.sf2"), kAssetBytes);
    EXPECT_FALSE(verify_selected_file(dir.file("other.sf2"), r.request).ok);
    const FileCheckResult good = verify_selected_file(dir.file("good.sf2"), r.request);
    EXPECT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.path, dir.file("good.sf2"));
}

} // namespace
} // namespace halvane::test

/*
 * Runs choose_and_verify_file on files in a temporary directory and checks what it did through the
 * result, the recorded dialog calls, the text on stderr and the remembered-path files. A path
 * given by the caller is tried first, then the remembered one, then the dialog, which asks again
 * after a refused pick. The fixture builds one BIOS and one ROM request; tests copy a request
 * before changing its flags. Two tests step outside the scripted dialogs: one runs a fake zenity
 * program, and the last checks only how requests are built from a launch configuration.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "gba/digest/sha1.hpp"
#include "platform/fake_dialog_program.hpp"
#include "runtime/files/file_check.hpp"
#include "runtime/files/file_requests.hpp"
#include "scripted_dialogs.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using Calls = std::vector<std::string>;

// Different seeds give files of equal size but different digests. Values wrap at 256: with seed 1
// the bytes start 1, 8, 15, and index 37 holds 260 - 256 = 4.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}

std::string hex32(std::uint32_t v) {
    // Eight digits and the terminating NUL; 7 becomes "00000007".
    char b[9];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

std::string sha1_of(const std::vector<std::uint8_t>& v) {
    return gba::sha1_hex(gba::sha1_compute(v.data(), v.size()));
}

// Recorded ahead of every round of asking, including the second round after a refused file. With
// no dialog available it is followed by kNoDialogBox in place of an open call.
const std::string kQuery = "open title=tinyfd_query patterns= filter=";
const std::string kBiosOpen = "open title=Select your GBA BIOS dump (gba_bios.bin) "
                              "patterns=*.bin;*.BIN,*.* filter=All Files (*.*)";
const std::string kRomOpen =
    "open title=Select the game ROM (.gba) patterns=*.gba;*.GBA,*.* filter=All Files (*.*)";
// The wording speaks of a ROM even when the request is for a BIOS.
const std::string kNoDialogBox =
    "box title=Select ROM type=ok icon=warning button=1 text=No graphical file chooser "
    "(zenity/kdialog) is available on this system. Pass the ROM with --rom instead.";
// Ends the warning for a tolerated mismatch; a mismatch treated as an error must not carry it.
const std::string kProceed =
    "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";

class Chooser : public testing::Test {
protected:
    // The two full-size BIOS files differ only in content, so they part at the digest check, while
    // the 100-byte one already fails on size. ROM requests expect no particular size, so other_rom
    // can fail only by digest.
    void SetUp() override {
        test::write_file(good_bios, pattern(16384, 1));
        test::write_file(other_bios, pattern(16384, 2));
        test::write_file(short_bios, pattern(100, 1));
        test::write_file(good_rom, pattern(4096, 3));
        test::write_file(other_rom, pattern(4096, 4));
        config.title = "Quill Quest";
        config.rom_sha1 = sha1_of(pattern(4096, 3));
        // The configuration sets no BIOS digest here, so the one passed as the second argument is
        // what gets compared.
        bios = bios_file_request(config, sha1_of(pattern(16384, 1)));
        rom = rom_file_request(config);
    }

    // Each call replaces err, so a test sees only the stderr text of its latest choice.
    FileCheckResult choose(const std::string& given, const FileCheckRequest& q,
                           bool force = false) {
        testing::internal::CaptureStderr();
        FileCheckResult r = choose_and_verify_file(given, q, exe, force, dialogs);
        err = testing::internal::GetCapturedStderr();
        return r;
    }

    std::string text_of(const std::string& path) {
        auto b = test::read_file(path);
        return std::string(b.begin(), b.end());
    }
    // Writes the text exactly as given; callers add the line ending, which lets a test choose CR
    // LF.
    void put(const std::string& path, const std::string& text) {
        test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // Must stay first: the paths below are initialised from it in declaration order.
    test::TempDir dir;
    // Only the directory part matters: the .cfg files are expected beside this path, and the
    // fixture never creates the program itself.
    const std::string exe = dir.file("halvane");
    const std::string bios_cfg = dir.file("bios.cfg"), rom_cfg = dir.file("rom.cfg");
    const std::string good_bios = dir.file("gba_bios.bin"), other_bios = dir.file("other.bin"),
                      short_bios = dir.file("short.bin");
    const std::string good_rom = dir.file("game.gba"), other_rom = dir.file("hack.gba");
    LaunchConfig config;
    FileCheckRequest bios, rom;
    // Each open call uses up one answer. With none left, or with std::nullopt, the dialog counts
    // as cancelled.
    test::ScriptedDialogs dialogs;
    std::string err;
};

// A BIOS request does not need a match to be remembered, so a path given by the caller is stored
// despite the warning, and no box is shown.
TEST_F(Chooser, GivenBiosWithAnotherDigestIsAcceptedAndRemembered) {
    FileCheckResult r = choose(other_bios, bios);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, other_bios);
    // Only a SHA-1 is expected, so the CRC32 is reported without an "expected" line of its own.
    EXPECT_EQ(r.warning, "GBA BIOS hash mismatch:\n  SHA-1 got " + r.sha1 + "\n        expected " +
                             bios.expected_sha1 + "\n  CRC32 got " + hex32(r.crc32) + kProceed);
    EXPECT_EQ(dialogs.calls, Calls{}) << "got" << test::show_calls(dialogs.calls);
    EXPECT_EQ(text_of(bios_cfg), other_bios + "\n");
    EXPECT_EQ(err, "");
}

TEST_F(Chooser, WrongSizeBiosIsDroppedThenRefusedInTheDialog) {
    // A remembered path to a missing file is passed over silently: the stderr check below allows
    // only the line about the given file.
    put(bios_cfg, dir.file("gone.bin") + "\n");
    // The first pick fails on size and brings up the error box; the second ends the repeated
    // round.
    dialogs.answers = {short_bios, good_bios};
    FileCheckResult r = choose(short_bios, bios);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good_bios);
    EXPECT_EQ(r.warning, "");
    const std::string size_text = "GBA BIOS size mismatch: got 100 bytes, expected 16384 bytes.";
    const Calls expected{kQuery, kBiosOpen,
                         "box title=GBA BIOS type=ok icon=error button=1 text=" + size_text +
                             "\n\nPlease pick a different file.",
                         kQuery, kBiosOpen};
    EXPECT_EQ(dialogs.calls, expected) << "got" << test::show_calls(dialogs.calls);
    EXPECT_EQ(err, "[halvane:runtime] ignoring GBA BIOS " + short_bios + ": " + size_text + "\n");
    EXPECT_EQ(text_of(bios_cfg), good_bios + "\n");
}

TEST_F(Chooser, UnusableGivenPathsAreNamedOnStderrAndPassedOver) {
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    // Nothing opens the other end, so a plain blocking open for reading would hang the test
    // instead of failing.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    test::write_file(dir.file("empty"), {});
    // A usable remembered path lets every row end in success without a dialog, which leaves the
    // stderr line as the only trace of the bad path.
    put(bios_cfg, good_bios + "\n");
    struct Row {
        std::string given, reason;
    } rows[] = {
        {dir.file("folder"), "open failed: " + dir.file("folder")},
        {dir.file("fifo"), "open failed: " + dir.file("fifo")},
        {dir.file("empty"), "read failed: " + dir.file("empty")},
        {dir.file("nothing"), "no such file"},
    };
    for (const Row& row : rows) {
        FileCheckResult r = choose(row.given, bios);
        EXPECT_TRUE(r.ok) << row.given << ": " << r.error;
        EXPECT_EQ(r.path, good_bios) << row.given;
        EXPECT_EQ(err,
                  "[halvane:runtime] ignoring GBA BIOS " + row.given + ": " + row.reason + "\n");
    }
    EXPECT_EQ(dialogs.calls, Calls{}) << "got" << test::show_calls(dialogs.calls);
}

TEST_F(Chooser, StrictMismatchIsOneLineOnStderrAndAskedAgainInTheDialog) {
    FileCheckRequest q = rom;
    // Turns a digest mismatch from a warning into a refusal, both for the given path and for the
    // picked one.
    q.mismatch_is_error = 1;
    dialogs.answers = {other_rom, good_rom};
    FileCheckResult r = choose(other_rom, q);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good_rom);
    const std::string mismatch = "Quill Quest hash mismatch:\n  SHA-1 got " +
                                 sha1_of(pattern(4096, 4)) + "\n        expected " +
                                 rom.expected_sha1 + "\n  CRC32 got ";
    // Query, open, error box, query, open. The assertion also guards the index into the calls
    // below.
    ASSERT_EQ(dialogs.calls.size(), 5u) << test::show_calls(dialogs.calls);
    const std::string box = dialogs.calls[2];
    const std::string head = "box title=Quill Quest type=ok icon=error button=1 text=" + mismatch;
    // Only the start and the end are compared, because the CRC32 between them is not worked out
    // here.
    EXPECT_EQ(box.substr(0, head.size()), head);
    const std::string tail = "\n\nPlease pick a different file.";
    EXPECT_EQ(box.substr(box.size() - tail.size()), tail) << box;
    EXPECT_EQ(box.find("proceeding anyway"), std::string::npos) << box;
    // The box spreads the mismatch over indented lines; on stderr the same parts are joined with
    // "; " so that one ignored file takes one line.
    const std::string line = "[halvane:runtime] ignoring Quill Quest " + other_rom +
                             ": Quill Quest hash mismatch: SHA-1 got " + sha1_of(pattern(4096, 4)) +
                             "; expected " + rom.expected_sha1 + "; CRC32 got ";
    EXPECT_EQ(err.substr(0, line.size()), line);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(Chooser, CancelNamesTheGame) {
    // No answers are scripted, so the first open call is a cancel, and nothing may be written to
    // rom.cfg.
    FileCheckResult r = choose("", rom);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Quill Quest: no file selected (dialog cancelled).");
    EXPECT_EQ(dialogs.calls, (Calls{kQuery, kRomOpen})) << "got" << test::show_calls(dialogs.calls);
    EXPECT_FALSE(test::file_exists(rom_cfg));
}

TEST_F(Chooser, WithoutDialogsOneBoxForEveryRequestThenCancelled) {
    dialogs.available = false;
    for (const FileCheckRequest* q : {&bios, &rom}) {
        // The recorded calls pile up across choices, so they are cleared to show that each request
        // gets its own single box.
        dialogs.calls.clear();
        FileCheckResult r = choose("", *q);
        EXPECT_FALSE(r.ok) << q->label;
        EXPECT_EQ(r.error, q->label + ": no file selected (dialog cancelled).");
        EXPECT_EQ(dialogs.calls, (Calls{kQuery, kNoDialogBox}))
            << q->label << ": got" << test::show_calls(dialogs.calls);
    }
}

TEST_F(Chooser, RememberedPathWithCrLf) {
    // The carriage return must be stripped along with the newline, or the path would name no file.
    put(rom_cfg, good_rom + "\r\n");
    FileCheckResult r = choose("", rom);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good_rom);
    EXPECT_EQ(dialogs.calls, Calls{}) << "got" << test::show_calls(dialogs.calls);
    EXPECT_EQ(text_of(rom_cfg), good_rom + "\r\n") << "a remembered hit is not rewritten";
}

TEST_F(Chooser, ForcedDialogSkipsTheRememberedPath) {
    put(rom_cfg, good_rom + "\n");
    // The remembered ROM is valid and would have been accepted, so the cancelled result proves
    // that it was not tried.
    dialogs.answers = {std::nullopt};
    FileCheckResult r = choose("", rom, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(dialogs.calls, (Calls{kQuery, kRomOpen})) << "got" << test::show_calls(dialogs.calls);
}

TEST_F(Chooser, WithoutRememberNothingIsReadOrWritten) {
    put(bios_cfg, good_bios + "\n");
    FileCheckRequest q = bios;
    q.remember = 0;
    // Picking a different BIOS from the remembered one shows both halves: the stored path is not
    // used, and the pick does not replace it.
    dialogs.answers = {other_bios};
    FileCheckResult r = choose("", q);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, other_bios);
    EXPECT_EQ(text_of(bios_cfg), good_bios + "\n");
}

// Picked past the mismatch warning, a BIOS is used for this run only: the
// next start asks again rather than taking it silently.
TEST_F(Chooser, BiosPickedWithAWarningIsUsedButNotRemembered) {
    dialogs.answers = {other_bios};
    FileCheckResult r = choose("", bios);
    EXPECT_TRUE(r.ok) << r.error;
    // The third call is the warning box, whose text is the same warning that the result returns.
    ASSERT_EQ(dialogs.calls.size(), 3u) << test::show_calls(dialogs.calls);
    EXPECT_EQ(dialogs.calls[2],
              "box title=GBA BIOS type=ok icon=warning button=1 text=" + r.warning);
    EXPECT_FALSE(test::file_exists(bios_cfg));

    // The second start finds nothing remembered and asks again. This pick matches, so it is
    // stored.
    dialogs.calls.clear();
    dialogs.answers = {good_bios};
    r = choose("", bios);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good_bios);
    EXPECT_EQ(r.warning, "");
    EXPECT_EQ(text_of(bios_cfg), good_bios + "\n");
}

// A ROM whose digest differs must never become the remembered one: every later
// start would take it and the strict check would refuse it for good.
TEST_F(Chooser, MismatchingRomIsAcceptedButNotRemembered) {
    // Names a file that does not exist, so it can never be chosen and serves purely as a marker
    // that rom.cfg was left alone.
    const std::string old = dir.file("old.gba") + "\n";
    put(rom_cfg, old);
    FileCheckResult r = choose(other_rom, rom);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, other_rom);
    // 26 is the length of the expected prefix, label and colon included.
    EXPECT_EQ(r.warning.substr(0, 26), "Quill Quest hash mismatch:");
    EXPECT_EQ(dialogs.calls, Calls{}) << "given: got" << test::show_calls(dialogs.calls);
    EXPECT_EQ(text_of(rom_cfg), old) << "given";
    EXPECT_EQ(err, "");

    // The same ROM now comes from the dialog. Unlike the given path, a pick with a warning also
    // shows a box, but rom.cfg still keeps its old line.
    dialogs.answers = {other_rom};
    r = choose("", rom);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, other_rom);
    const Calls picked{kQuery, kRomOpen,
                       "box title=Quill Quest type=ok icon=warning button=1 text=" + r.warning};
    EXPECT_EQ(dialogs.calls, picked) << "picked: got" << test::show_calls(dialogs.calls);
    EXPECT_EQ(text_of(rom_cfg), old) << "picked";
}

TEST_F(Chooser, RememberedMismatchingRomIsPassedOver) {
    // The same file would be accepted with a warning if given by the caller. As a remembered path
    // it is skipped, and the matching pick replaces it.
    put(rom_cfg, other_rom + "\n");
    dialogs.answers = {good_rom};
    FileCheckResult r = choose("", rom);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good_rom);
    EXPECT_EQ(r.warning, "");
    EXPECT_EQ(dialogs.calls, (Calls{kQuery, kRomOpen})) << "got" << test::show_calls(dialogs.calls);
    EXPECT_EQ(text_of(rom_cfg), good_rom + "\n");
}

TEST_F(Chooser, ProgramStartedWithoutADirectoryUsesTheWorkingDirectory) {
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // A program name without a slash leaves no directory to put the .cfg file in, so the working
    // directory is moved to where bios_cfg points.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    testing::internal::CaptureStderr();
    FileCheckResult given = choose_and_verify_file(good_bios, bios, "halvane", false, dialogs);
    // Relies on the call before it having stored the path; with nothing given and no answers
    // scripted, only the remembered file can succeed.
    FileCheckResult remembered = choose_and_verify_file("", bios, "halvane", false, dialogs);
    testing::internal::GetCapturedStderr();
    // Restored before the checks and before the temporary directory is removed, since later tests
    // share the process's working directory.
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_TRUE(given.ok) << given.error;
    EXPECT_EQ(text_of(bios_cfg), good_bios + "\n");
    EXPECT_TRUE(remembered.ok) << remembered.error;
    EXPECT_EQ(remembered.path, good_bios);
    EXPECT_EQ(dialogs.calls, Calls{}) << "got" << test::show_calls(dialogs.calls);
}

TEST_F(Chooser, WithoutFiltersOrTitle) {
    // With no dialog title the label is used, and with no patterns the filter text loses its
    // "(*.*)".
    FileCheckRequest q;
    q.label = "Asset";
    q.remember_file = "asset.cfg";
    choose("", q);
    EXPECT_EQ(dialogs.calls, (Calls{kQuery, "open title=Asset patterns= filter=All Files"}))
        << "got" << test::show_calls(dialogs.calls);
}

TEST_F(Chooser, SystemDialogsWithAFakeZenity) {
    test::TempDir bin;
    test::FakeDialogProgram zenity =
        test::FakeDialogProgram::write(bin.path(), "zenity", good_rom + "\n", 0);
    // The only directory handed over is the one holding the fake, so the request goes to that
    // zenity. The newline after the path it prints must be stripped.
    platform::SystemFileDialogs system(platform::DialogEnvironment{":99", "", bin.path()});
    FileCheckResult r = choose_and_verify_file("", rom, exe, false, system);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good_rom);
    EXPECT_EQ(text_of(rom_cfg), good_rom + "\n");
    // The comma and semicolon groups of the request's patterns are flattened into one
    // space-separated list behind a single filter name.
    const std::vector<std::string> args{"--file-selection", "--title", "Select the game ROM (.gba)",
                                        "--file-filter=All Files (*.*) | *.gba *.GBA *.*"};
    EXPECT_EQ(zenity.last_args(), args) << "got " << test::show_args(zenity.last_args());
}

TEST(FileRequests, RunDriverRequests) {
    LaunchConfig c;
    // An empty configured digest falls back to the built-in one, while the CRC32 is taken from the
    // configuration on its own. A configured digest wins, as the check with "mine" shows.
    c.bios_sha1 = "";
    c.bios_crc32 = 7;
    c.rom_sha1 = "abc";
    c.rom_crc32 = 9;
    FileCheckRequest b = bios_file_request(c, "builtin");
    EXPECT_EQ(b.label, "GBA BIOS");
    EXPECT_EQ(b.expected_sha1, "builtin");
    EXPECT_EQ(b.expected_crc32, 7u);
    EXPECT_EQ(b.expected_size, 16384u);
    EXPECT_EQ(b.remember_file, "bios.cfg");
    EXPECT_EQ(b.remember, 1);
    EXPECT_EQ(b.mismatch_is_error, 0);
    EXPECT_EQ(b.remember_needs_match, 0);
    c.bios_sha1 = "mine";
    EXPECT_EQ(bios_file_request(c, "builtin").expected_sha1, "mine");

    // No title is set, so the label falls back to "game ROM". Unlike a BIOS, a ROM has no expected
    // size and must match before it is remembered.
    FileCheckRequest r = rom_file_request(c);
    EXPECT_EQ(r.label, "game ROM");
    EXPECT_EQ(r.expected_sha1, "abc");
    EXPECT_EQ(r.expected_crc32, 9u);
    EXPECT_EQ(r.expected_size, 0u);
    EXPECT_EQ(r.remember_file, "rom.cfg");
    EXPECT_EQ(r.remember, 1);
    EXPECT_EQ(r.mismatch_is_error, 0);
    EXPECT_EQ(r.remember_needs_match, 1);
}

} // namespace
} // namespace halvane

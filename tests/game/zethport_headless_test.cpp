// Zethport played headless: the run command's picture and report, the exit
// pictures, the battery save kept on disk, the frame dumps and MMIO capture,
// and a state saved in process that a later run starts from.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "platform/guest_thread.hpp"
#include "remote/image_files.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/state/snapshot.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// Builds the path by plain joining, so the name must be relative to the golden directory that the
// build passes in as a string macro.
std::string golden(const std::string& name) {
    return std::string(HALVANE_GOLDEN_DIR) + "/" + name;
}

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The search restarts one character after each hit, so overlapping matches count too: "aa" in
// "aaa" gives 2. The markers counted here do not overlap themselves, so the result is the number
// of report lines that carry them.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Any stat failure counts as absent, and stat follows links, so a dangling link reads as absent as
// well.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Both decode and hold the same pixels; otherwise says where they part.
::testing::AssertionResult same_picture(const DecodedImage& got, const DecodedImage& want,
                                        const std::string& what) {
    // Decode failures come first because the sizes and pixels mean nothing without a decoded
    // picture, and the text tells a bad output from a bad golden.
    if (!got.ok)
        return ::testing::AssertionFailure() << what << " does not decode: " << got.error;
    if (!want.ok)
        return ::testing::AssertionFailure() << "golden for " << what << ": " << want.error;
    // The loop below indexes both buffers with one counter, bounded by the first one's size. Equal
    // dimensions are what make the same index valid in the second.
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << what << " is " << got.width << "x" << got.height
                                             << ", expected " << want.width << "x" << want.height;
    for (std::size_t i = 0; i < got.rgb.size(); ++i)
        if (got.rgb[i] != want.rgb[i]) {
            // Three bytes make a pixel, stored row by row. At width 240, byte 725 is pixel 241,
            // which is x=1, y=1, and 725 % 3 names channel 2.
            const std::size_t pixel = i / 3;
            return ::testing::AssertionFailure()
                   << what << " differs first at x=" << pixel % got.width
                   << " y=" << pixel / got.width << " channel " << i % 3 << ": got "
                   << int{got.rgb[i]} << ", expected " << int{want.rgb[i]};
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult png_matches(const std::string& path, const std::string& golden_name) {
    // Comparing decoded pixels instead of file bytes lets the PNG encoder change its compression
    // without new goldens.
    return same_picture(decode_png(path), decode_png(golden(golden_name)), path);
}

// GoogleTest builds a new fixture object for each test, so every test has its own directory and
// ROM copy. Runs within one test share them, which the save and suspend tests depend on.
class ZethportHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        // The ROM is copied into the temporary directory because the runtime keeps files beside
        // it, such as the save and the suspend state. The bytes also stay in memory for hashing
        // and for making altered copies.
        rom_bytes = read_file(demo_rom_path());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty ROM.
        ASSERT_FALSE(rom_bytes.empty()) << demo_rom_path();
        rom = dir.file("demo.gba");
        write_file(rom, rom_bytes);
    }

    // No save path is given here, so the save lands beside the ROM copy as demo.sav. Tests that
    // want it elsewhere add --save-path themselves.
    std::vector<std::string> files() const {
        return {"--rom", rom, "--bios", bios_image_path(), "--no-window"};
    }

    // Extra arguments go after the common ones. Each call is a new run in the same directory, so a
    // save left by one call is there for the next.
    ZethportRun play(const std::vector<std::string>& extra,
                     const std::vector<std::string>& env = {}) {
        std::vector<std::string> args = files();
        args.insert(args.end(), extra.begin(), extra.end());
        return run_zethport(dir, args, env);
    }

    TempDir dir;
    std::vector<std::uint8_t> rom_bytes;
    std::string rom;
};

TEST_F(ZethportHeadless, RunCommandPlaysTheBuiltGame) {
    // As the README has it, with the battery save kept out of the build tree.
    const ZethportRun r =
        run_zethport(dir, {built_game_toml(), "--no-window", "--frames", "600", "--dump-png",
                           "shot.png", "--save-path", dir.file("demo.sav")});
    // An assertion, not an expectation: after a failed run the report and picture checks below
    // would only add noise.
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, "cpu_backend=static-recompiled")) << describe(r);
    EXPECT_TRUE(has_line(r.out, "bios_backend=LLE (recompiled BIOS)")) << describe(r);
    EXPECT_TRUE(has_text(r.out, " ppu_frames=600 frames_presented=0\n")) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] headless present-in-place ON (unwind at final "
                                "frame only; HALVANE_PRESENT_IN_PLACE=0 to disable)"))
        << describe(r);
    EXPECT_TRUE(png_matches(dir.file("shot.png"), "demo_frame600.png"));
    // The seconds byte dirties the save once a second: it reaches the disk mid-run.
    EXPECT_GE(count_of(r.out, "save_flushed path="), 5u) << describe(r);
}

// Both backends are held to one golden picture, so a pass also shows that translated code and
// interpreter agree with each other at frame 120.
TEST_F(ZethportHeadless, ExitPicturesAreTheFrameOnEveryBackend) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
    };
    // Both elements are spelled as Case because a range-for over a braced list has to deduce a
    // single element type.
    for (const Case& c :
         {Case{"translated", {}}, Case{"interpreter", {"HALVANE_FORCE_INTERP=1"}}}) {
        SCOPED_TRACE(c.what);
        // The output names are the same for both backends, so the second run overwrites the first
        // one's pictures. The checks therefore have to stay inside the loop.
        const ZethportRun r =
            play({"--frames", "120", "--dump-png", "out.png", "--dump-bmp", "out.bmp"}, c.env);
        ASSERT_EQ(r.exit_code, 0) << describe(r);
        EXPECT_TRUE(has_text(r.out, "\nfinal_pc=0x")) << describe(r);
        // The newline inside the searched text pins the order of the report: the palette line must
        // directly follow the frame counts.
        EXPECT_TRUE(has_text(r.out, " ppu_frames=120 frames_presented=0\npal_nonzero="))
            << describe(r);
        EXPECT_TRUE(png_matches(dir.file("out.png"), "demo_frame120.png"));
        // The BMP is checked against the PNG golden, so both writers must produce the same pixels,
        // row order and channel order.
        EXPECT_TRUE(same_picture(decode_bmp(read_file(dir.file("out.bmp"))),
                                 decode_png(golden("demo_frame120.png")), "out.bmp"));
    }
}

TEST_F(ZethportHeadless, ExitPictureThatCannotBeWrittenLeavesTheExitCode) {
    // The directory "absent" is never created, so opening the file fails. The loss of a picture is
    // reported but does not count as a failed run.
    const ZethportRun r = play({"--frames", "2", "--dump-png", dir.file("absent/out.png")});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] failed to write " + dir.file("absent/out.png")))
        << describe(r);
}

TEST_F(ZethportHeadless, EachBootRaisesTheCounterInTheSave) {
    // Both boots use the same demo.sav. The first creates it with counter 1, the second must load
    // it and write back 2, so a save that was not read would show 1 again.
    for (std::uint8_t boot = 1; boot <= 2; ++boot) {
        const ZethportRun r = play({"--frames", "10"});
        ASSERT_EQ(r.exit_code, 0) << describe(r);
        const std::vector<std::uint8_t> save = read_file(dir.file("demo.sav"));
        // The size check has to be fatal, since the lines below index into the bytes: four for the
        // "BOOT" tag, then the counter.
        ASSERT_EQ(save.size(), 32768u) << describe(r);
        EXPECT_EQ(std::string(save.begin(), save.begin() + 4), "BOOT");
        // The counter is a byte, which would print as a control character; int{boot} makes the
        // message show a number.
        EXPECT_EQ(save[4], boot) << "after boot " << int{boot};
    }
}

TEST_F(ZethportHeadless, SaveThatCannotBeWrittenFailsTheRunAfterTheReport) {
    const std::string sav = dir.file("demo.sav");
    // A first, normal run leaves a valid save, so there is something on disk that the failing run
    // could damage.
    ASSERT_EQ(play({"--frames", "10"}).exit_code, 0);
    const std::vector<std::uint8_t> before = read_file(sav);
    // Both permissions are needed. The read-only directory stops a new file from being created or
    // renamed into place, and the read-only file stops the old one from being opened for writing.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    ASSERT_EQ(::chmod(sav.c_str(), 0444), 0);
    // Root writes anywhere unless the child loses the capability to.
    std::vector<std::string> wrapper;
    // Taking dac_override out of the bounding set means the program started by setpriv cannot
    // regain it, so the permission bits bind it even under root. For other users the wrapper stays
    // empty.
    if (::geteuid() == 0)
        wrapper = {"setpriv", "--bounding-set", "-dac_override", "--"};
    std::vector<std::string> args = files();
    args.insert(args.end(), {"--frames", "10"});
    // The permissions are put back right after this call and before any check, so the temporary
    // directory can be removed however the checks turn out.
    const ZethportRun r = run_zethport_under(dir, wrapper, args);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(sav.c_str(), 0644);
    // The exit code turns to 1 although the final report is printed: the run itself completed, and
    // only the save was lost.
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_text(r.err, "could not open save file for write")) << describe(r);
    EXPECT_TRUE(has_text(r.out, "\nfinal_pc=0x")) << describe(r);
    EXPECT_EQ(read_file(sav), before) << "the save on disk changed";
}

TEST_F(ZethportHeadless, RunLimits) {
    // Zero steps is a real limit, not "no limit": nothing executes and every counter in the report
    // stays 0.
    ZethportRun r = play({"--steps", "0"});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_text(r.out, " steps=0 cycles=0 ppu_vcount=0 ppu_frames=0 frames_presented=0\n"))
        << describe(r);

    // With present-in-place switched off the guest unwinds every frame, yet the frame limit must
    // still stop at exactly 3.
    r = play({"--frames", "3"}, {"HALVANE_PRESENT_IN_PLACE=0"});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_text(r.out, " ppu_frames=3 frames_presented=0\n")) << describe(r);
    // Only a fragment of the message is searched for, so the check does not hang on the rest of
    // its wording.
    EXPECT_FALSE(has_text(r.err, "present-in-place ON")) << describe(r);
}

TEST_F(ZethportHeadless, FrameDumpsStopTheRunAndShowTheirFrames) {
    // The dump directory is made beforehand. Its name is passed as plain "d" below and is looked
    // up under the test directory, where the run resolves relative paths.
    ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
    const ZethportRun r =
        play({"--frames", "1000"}, {"HALVANE_FRAMEDUMP_DIR=d", "HALVANE_FRAMEDUMP_START=100",
                                    "HALVANE_FRAMEDUMP_COUNT=2", "HALVANE_MMIO_DUMP=m.csv"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    // Start 100 with count 2 covers frames 100 and 101. The run ends once the last is written,
    // long before the 1000 frames asked for.
    EXPECT_TRUE(has_text(r.out, " ppu_frames=101 ")) << describe(r);
    // The neighbours on both sides are checked, so a range shifted or widened by one frame is
    // caught.
    EXPECT_FALSE(exists(dir.file("d/f_000099.png")));
    EXPECT_FALSE(exists(dir.file("d/f_000102.png")));
    for (const char* frame : {"100", "101"}) {
        const std::string dump = dir.file(std::string("d/f_000") + frame + ".png");
        // A separate run that stops at this frame must end on the picture that was dumped in
        // passing. This ties the dump's number to the frame count of --frames.
        const ZethportRun single = play({"--frames", frame, "--dump-png", "single.png"});
        ASSERT_EQ(single.exit_code, 0) << describe(single);
        EXPECT_TRUE(same_picture(decode_png(dump), decode_png(dir.file("single.png")), dump));
    }

    const std::vector<std::uint8_t> csv = read_file(dir.file("m.csv"));
    const std::vector<std::string> lines = text_lines(std::string(csv.begin(), csv.end()));
    // Fatal, because the header and the first data row are indexed next.
    ASSERT_GE(lines.size(), 2u) << describe(r);
    EXPECT_EQ(lines[0], "idx,cycle,pc,addr,value,size");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the row index begins at 0.
    EXPECT_EQ(lines[1].rfind("0,", 0), 0u) << lines[1];
    EXPECT_TRUE(has_text(r.err, "[mmio-dump] wrote 0..")) << describe(r);
}

// The frame hook receives nothing but the frame context, so the path goes in and the result comes
// out through this global. It must be reset before each use.
struct SaveAt {
    std::string path;
    std::string error;
    bool saved = false;
} g_save_at;

void save_at_frame_60(const GameFrameContext* frame) {
    // The flag limits the hook to one successful save. A failed attempt leaves it false and the
    // reason in the error field, which the test prints.
    if (frame->frame != 60 || g_save_at.saved)
        return;
    g_save_at.saved =
        snapshot_save_file(g_save_at.path, snapshot_sources_template(), &g_save_at.error);
}

// The exit code starts at -1, so a run that never set it does not pass for a success.
struct InProcess {
    int exit_code = -1;
    std::string out, err;
};

// run_game in this process on the guest thread, with the demo's files.
InProcess run_in_process(const std::vector<std::string>& args, const RunOptions& options) {
    // The pointers refer to the strings in args and are valid only while that vector lives
    // unchanged, which covers the whole call.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    // The closing null follows the convention for argv and is not part of the count, which is
    // taken from args.
    argv.push_back(nullptr);
    InProcess r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The lambda writes the exit code by reference into a local that is read right afterwards, so
    // the run has to be over when this call returns.
    platform::run_on_guest_thread(
        [&] { r.exit_code = run_game(static_cast<int>(args.size()), argv.data(), options); });
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

TEST_F(ZethportHeadless, StateSavedInProcessResumesWhereItWasTaken) {
    // Clearing the global keeps a repeated test in the same process from seeing an earlier saved
    // flag and skipping the save.
    g_save_at = SaveAt{};
    g_save_at.path = dir.file("f60.state");
    RunOptions options;
    options.rom_sha1 = sha1_of(rom_bytes);
    options.frame_hook = save_at_frame_60;
    // Stands in the place of argv[0]; the options start after it.
    std::vector<std::string> args{dir.file("Zethport")};
    for (const std::string& a : files())
        args.push_back(a);
    // A save path of its own keeps this run away from demo.sav, which the child run below uses.
    args.insert(args.end(), {"--frames", "60", "--save-path", dir.file("in_process.sav")});
    InProcess saved = run_in_process(args, options);
    ASSERT_EQ(saved.exit_code, 0) << saved.out << saved.err;
    ASSERT_TRUE(g_save_at.saved) << g_save_at.error << "\n" << saved.out << saved.err;

    // The limit of 60 counts from the loaded state, so the run ends at frame 60 + 60 = 120. Its
    // picture must equal the one from an unbroken run of 120 frames.
    const ZethportRun r =
        play({"--load-state", "f60.state", "--frames", "60", "--dump-png", "out.png"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_text(r.out, "savestate_loaded path=\"f60.state\" pc=0x")) << describe(r);
    EXPECT_TRUE(has_text(r.out, " frame=60\n")) << describe(r);
    EXPECT_TRUE(has_text(r.out, " ppu_frames=120 ")) << describe(r);
    EXPECT_TRUE(png_matches(dir.file("out.png"), "demo_frame120.png"));

    // The same state as a pending suspend: resumed once, the marker gone.
    options.frame_hook = nullptr;
    options.resume_suspend_at_start = 1;
    // The suspend files are found by adding suffixes to the ROM path. The state holds the data,
    // and the empty marker file says that a resume is due.
    write_file(rom + ".suspend.state", read_file(dir.file("f60.state")));
    write_file(rom + ".suspend.pending", {});
    // The arguments still say 60 frames, so a total of 120 proves that the run continued from the
    // state instead of booting.
    InProcess resumed = run_in_process(args, options);
    EXPECT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;
    EXPECT_TRUE(
        has_line(resumed.out, "suspend_resumed path=\"" + rom + ".suspend.state\" frame=60"))
        << resumed.out << resumed.err;
    EXPECT_TRUE(has_text(resumed.out, " ppu_frames=120 ")) << resumed.out;
    EXPECT_FALSE(exists(rom + ".suspend.pending"));

    // A suspend state that does not load: the run boots normally.
    write_file(rom + ".suspend.state", std::vector<std::uint8_t>(64, 0x5A));
    write_file(rom + ".suspend.pending", {});
    // Here the total must be 60, the mirror of the case above: nothing was resumed. The marker
    // goes even on failure, so one bad state does not trouble every later start.
    InProcess booted = run_in_process(args, options);
    EXPECT_EQ(booted.exit_code, 0) << booted.out << booted.err;
    EXPECT_TRUE(has_line(booted.err, "[halvane:runtime] suspend resume failed: snapshot: bad "
                                     "magic (not a GBAS file) (booting normally)"))
        << booted.err;
    EXPECT_TRUE(has_text(booted.out, " ppu_frames=60 ")) << booted.out;
    EXPECT_FALSE(exists(rom + ".suspend.pending"));
}

TEST_F(ZethportHeadless, CorruptStateEndsTheRun) {
    // The same junk as the broken suspend state, with the opposite outcome: a state asked for by
    // name must load, so the run ends with 1 and prints no final report.
    write_file(dir.file("f"), std::vector<std::uint8_t>(64, 0x5A));
    const ZethportRun r = play({"--load-state", "f", "--frames", "10"});
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] --load-state \"f\" failed: snapshot: bad magic "
                                "(not a GBAS file)"))
        << describe(r);
    EXPECT_FALSE(has_text(r.out, "final_pc=")) << describe(r);
}

TEST_F(ZethportHeadless, RefusedFilesEndTheRunBeforeItStarts) {
    std::vector<std::uint8_t> patched = rom_bytes;
    // Flipping every bit of the last byte changes the hash for certain while the size stays the
    // same, so only the hash check can refuse this ROM.
    patched.back() ^= 0xFF;
    write_file(rom, patched);
    ZethportRun r = play({"--frames", "10"});
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] ROM SHA-1 mismatch: got " + sha1_of(patched) +
                                    " expected " + sha1_of(rom_bytes)))
        << describe(r);

    // A fresh directory: the run above remembered its BIOS in "bios.cfg".
    TempDir fresh;
    write_file(fresh.file("demo.gba"), rom_bytes);
    write_file(fresh.file("small.bin"), std::vector<std::uint8_t>(100, 0));
    // The 100-byte file is far below the 16 KiB of a GBA BIOS. It is turned down and the run falls
    // back to asking for a file, which ends as a cancelled dialog.
    r = run_zethport(fresh,
                     {"--rom", "demo.gba", "--bios", "small.bin", "--no-window", "--frames", "10"});
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_text(r.err, "Select ROM: ")) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] BIOS resolution failed: GBA BIOS: no file "
                                "selected (dialog cancelled)."))
        << describe(r);
}

TEST_F(ZethportHeadless, WindowNeedsABackend) {
    // The arguments are written out because files() already contains --no-window.
    const ZethportRun r =
        run_zethport(dir, {"--rom", rom, "--bios", bios_image_path(), "--window", "--frames", "1"});
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] --window requested but no window backend is "
                                "available in this build"))
        << describe(r);
}

} // namespace
} // namespace halvane::test

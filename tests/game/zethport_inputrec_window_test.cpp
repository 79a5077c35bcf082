// Recording, replay and the assist script in a window on a virtual X server
// with SDL's dummy sound driver: keys held on the window land in the trace
// and replay headless to the same picture; scripted slot saves and loads
// fire at their service counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "game/x_window.hpp"
#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

// The frame the pictures are compared at: after keys_halt has shown its verdict.
constexpr const char* kVerdictDump = "/f_000200.png";

// The keys hold the raw active-low register value: a set bit is a released key, so 0x3FF means all
// ten are up.
struct TraceRecord {
    unsigned long long frame = 0;
    unsigned keys = 0;
};

// The records after the two header lines; false when a line is not one.
bool read_trace(const std::string& text, std::vector<std::string>* lines,
                std::vector<TraceRecord>* records) {
    *lines = text_lines(text);
    // The line count is tested first, because both headers are indexed in the same condition.
    if (lines->size() < 2 || (*lines)[0] != "# halvane-keyinput-v1" ||
        (*lines)[1] != "# frame,keyinput_active_low")
        return false;
    for (std::size_t i = 2; i < lines->size(); ++i) {
        TraceRecord r;
        // Room for four digits and the closing NUL, matching the width limit in the scan format.
        char hex[5] = {};
        int used = 0;
        // %n is not counted in the result, so a full match returns 2 and leaves the consumed
        // length in used. For "12,0x03F6" that is 9, the whole line; trailing text makes the
        // lengths differ. The scan set also takes fewer than four digits, hence the separate size
        // test.
        if (std::sscanf((*lines)[i].c_str(), "%llu,0x%4[0-9A-F]%n", &r.frame, hex, &used) != 2 ||
            static_cast<std::size_t>(used) != (*lines)[i].size() || std::string(hex).size() != 4)
            return false;
        r.keys = static_cast<unsigned>(std::strtoul(hex, nullptr, 16));
        // Records are appended without clearing, so the caller has to pass an empty vector.
        records->push_back(r);
    }
    return true;
}

std::string all_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

class ZethportWindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        HALVANE_REQUIRE_DISPLAY();
        HALVANE_REQUIRE_XDOTOOL();
    }

    std::string made_dir(const std::string& name) const {
        // The result of mkdir is ignored, so a directory that already exists is simply used again.
        // Any other failure shows later as missing dump files.
        const std::string path = dir.file(name);
        ::mkdir(path.c_str(), 0755);
        return path;
    }

    // The keys_halt shell on its own translation, our BIOS.
    std::vector<std::string> keys_halt_args(const char* mode) const {
        const std::string rom = gba_program("keys_halt.gba");
        // The hash is computed from the ROM file at hand, so the argument follows the test program
        // when it is rebuilt. The mode switch is the only part that differs between window and
        // headless runs.
        return {"--rom",         rom,
                "--rom-sha1",    sha1_of(read_file(rom)),
                "--bios",        bios_image_path(),
                "--save-path",   dir.file("keys_halt.sav"),
                "--no-bios-hle", mode,
                "--frames",      "240"};
    }

    // A headless run of the shell replaying `trace`, its picture at the verdict frame.
    std::vector<std::uint8_t> replayed_picture(const std::string& trace, const std::string& sub) {
        // Each replay needs a directory name of its own; otherwise a picture from an earlier run
        // could be read in place of a missing one.
        const std::string dumps = made_dir(sub);
        const ZethportRun r =
            run_shell(kKeysHaltShell, dir, keys_halt_args("--no-window"),
                      {"HALVANE_STRICT_STATIC=1", "HALVANE_INPUT_REPLAY=" + trace,
                       "HALVANE_FRAMEDUMP_DIR=" + dumps, "HALVANE_FRAMEDUMP_START=200",
                       "HALVANE_FRAMEDUMP_COUNT=1"});
        // Only an expectation is possible here, because GoogleTest's fatal assertions need a
        // function that returns void.
        EXPECT_EQ(r.exit_code, 0) << trace << "\n" << describe(r);
        return read_file(dumps + kVerdictDump);
    }

    static constexpr const char* kKeysHaltShell = CONFORM_SHELL_DIR "/keys_halt";
    TempDir dir;
};

TEST_F(ZethportWindowInput, KeysHeldOnTheWindowAreRecordedAndReplayToThePassPicture) {
    const std::string trace = dir.file("keys.txt");
    const std::string dumps = made_dir("window");
    // Leak checking is turned off by adding to the caller's sanitizer options, not by replacing
    // them. The variable may be unset, so the null pointer is handled before the string is joined.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Every frame from 30 on is dumped: the first tells the program waits for the keys.
    ZethportProcess run(kKeysHaltShell, dir, {}, keys_halt_args("--window"),
                        {"SDL_AUDIODRIVER=dummy", "HALVANE_STRICT_STATIC=1",
                         "HALVANE_INPUT_RECORD=" + trace, "HALVANE_FRAMEDUMP_DIR=" + dumps,
                         "HALVANE_FRAMEDUMP_START=30", "HALVANE_FRAMEDUMP_COUNT=1000",
                         std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"},
                        true);
    const std::string window = find_window(run, "Zethport");
    ASSERT_FALSE(window.empty()) << describe(run.wait());
    // Waits at most 600 times 50 ms, about 30 seconds, and stops early if the program ends.
    // Sending keys before the dump of frame 30 could press them before the program is looking.
    for (int i = 0; i < 600 && run.running() && !file_exists(dumps + "/f_000030.png"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(file_exists(dumps + "/f_000030.png")) << describe(run.wait());
    // A and Start as bound by default: X and Return.
    run_xdotool({"windowfocus", "--sync", window});
    // Both keys go down in one command and stay down for half a second, about 30 frames at normal
    // speed, so the program has time to see them held together.
    run_xdotool({"keydown", "x", "Return"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run_xdotool({"keyup", "x", "Return"});
    // The trace is read only after the process has ended, when everything it recorded has been
    // written.
    const ZethportRun r = run.wait();
    ASSERT_EQ(r.exit_code, 0) << describe(r);

    const std::vector<std::uint8_t> bytes = read_file(trace);
    std::vector<std::string> lines;
    std::vector<TraceRecord> records;
    ASSERT_TRUE(read_trace(std::string(bytes.begin(), bytes.end()), &lines, &records))
        << all_lines(lines);
    // The least possible history is three records: all released, both held, all released. More are
    // normal, as the two keys may change on different frames.
    ASSERT_GE(records.size(), 3u) << all_lines(lines);
    EXPECT_EQ(records.front().keys, 0x3FFu) << all_lines(lines);
    EXPECT_EQ(records.back().keys, 0x3FFu) << all_lines(lines);
    bool held = false;
    for (std::size_t i = 1; i < records.size(); ++i) {
        // The recorder writes changes only, so two neighbours with the same keys would be an
        // error. The loop starts at 1 to have a predecessor.
        EXPECT_NE(records[i].keys, records[i - 1].keys)
            << "a record without a change" << all_lines(lines);
        EXPECT_GE(records[i].frame, records[i - 1].frame) << all_lines(lines);
        // Nothing but A and Start changes; both held show as 0x03F6.
        EXPECT_EQ(records[i].keys | 0x009u, 0x3FFu) << all_lines(lines);
        // A is bit 0 and Start bit 3, and pressed keys read as 0: 0x3FF without 0x009 is 0x3F6.
        // The frame must be 30 or later, since the keys were sent only after that dump appeared.
        if (records[i].keys == 0x3F6u) {
            held = true;
            EXPECT_GE(records[i].frame, 30u) << all_lines(lines);
        }
    }
    EXPECT_TRUE(held) << "A and Start never held together" << all_lines(lines);

    const std::vector<std::uint8_t> shown = read_file(dumps + kVerdictDump);
    ASSERT_FALSE(shown.empty()) << dumps << kVerdictDump;
    // The trace kept with the tests gives the reference picture. The window run and the replay of
    // its recording are both measured against it, so two equal but wrong pictures do not pass.
    const std::vector<std::uint8_t> landed =
        replayed_picture(std::string(CONFORM_INPUT_DIR) + "/keys_halt.txt", "landed");
    const std::vector<std::uint8_t> replayed = replayed_picture(trace, "replay");
    // Two missing files would have equal hashes; requiring content here rules that out for both
    // comparisons.
    ASSERT_FALSE(landed.empty());
    EXPECT_EQ(sha1_of(shown), sha1_of(landed)) << "the window run did not pass";
    EXPECT_EQ(sha1_of(replayed), sha1_of(landed)) << "the replayed run did not pass";
}

TEST_F(ZethportWindowInput, AssistScriptSavesAndLoadsItsSlotAtItsServiceCounts) {
    // 300 frames leave room for both events, the later of which is due at count 240. The state
    // directory is set so that the slot file can be found below.
    ZethportProcess run = start_zethport_on_display(
        dir,
        {built_game_toml(), "--save-path", dir.file("demo.sav"), "--state-dir", dir.path(),
         "--window", "--frames", "300"},
        {"SDL_AUDIODRIVER=dummy", "HALVANE_ASSIST_SCRIPT=120:save3;240:load3;"});
    const ZethportRun r = run.wait();
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    // The slot file is named after the whole ROM file name with its extension: x.gba gives
    // x.gba.state3.
    const std::string slot =
        dir.file(std::filesystem::path(demo_rom_path()).filename().string() + ".state3");
    EXPECT_TRUE(file_exists(slot)) << slot;

    const std::vector<std::string> lines = text_lines(r.out);
    // Returns the line count when nothing matches, an index past the end that the next checks turn
    // into a failure.
    const auto at = [&](const std::string& line) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line)
                return i;
        return lines.size();
    };
    const std::size_t save = at("assist_script_event pump=120 action=save3");
    const std::size_t load = at("assist_script_event pump=240 action=load3");
    // A missing save event gives the line count, which cannot be below the load index, so it fails
    // here. A missing load event fails on the next line, which also makes reading the line after
    // it valid.
    ASSERT_LT(save, load) << describe(r);
    ASSERT_LT(load + 1, lines.size()) << describe(r);
    // The result must be the very next line after its event, which ties each save or load to the
    // script and not to some other trigger.
    EXPECT_EQ(lines[save + 1], "savestate_saved slot=3 path=\"" + slot + "\"") << describe(r);
    // Only the beginning is compared, because the program counter that follows depends on where
    // the state was taken.
    EXPECT_EQ(lines[load + 1].rfind("savestate_loaded slot=3 path=\"" + slot + "\" pc=0x", 0), 0u)
        << describe(r);
}

} // namespace
} // namespace halvane::test

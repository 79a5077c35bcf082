// The frame-phase ring: phase durations, the ring's wrap and its CSV.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "remote/frame_phase.hpp"
#include "runtime/idle/cwd_guard.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// Text after the last newline is left out: "a\nb" gives only "a". A row count therefore also shows
// that the final row was ended.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Each phase is the gap between two neighbouring nanosecond stamps, divided by 1000 and rounded
// down. The subtraction comes first: 12'999 to 15'000 is 2'001 ns and gives 2, where rounding the
// stamps first would give 3.
TEST(FramePhaseRing, PhasesAreWholeMicrosecondsBetweenStamps) {
    FramePhaseRing ring;
    ring.enable("unused.csv");
    // The first frame has no previous end: its guest phase is 0.
    ring.record(7, 10'000, 12'999, 15'000, 15'500, 20'000, 30'001);
    // The guest phase runs from the previous frame's end: 32'001 - 30'001 gives 2.
    ring.record(8, 32'001, 0, 40'000, 41'000, 0, 50'000);
    const std::vector<std::string> rows = lines_of(ring.csv());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us");
    EXPECT_EQ(rows[1], "7,0,2,2,0,4,10,0");
    // A stamp left at 0 gives 0 for its own phase and for the next.
    EXPECT_EQ(rows[2], "8,2,0,0,1,0,0,0");
}

TEST(FramePhaseRing, LaterStampNotAfterEarlierGivesZero) {
    FramePhaseRing ring;
    ring.enable("unused.csv");
    ring.record(1, 5'000, 6'000, 7'000, 8'000, 9'000, 10'000);
    // Every stamp is compared with its direct neighbour. The guest phase is 0 because 9'000 lies
    // before the previous end of 10'000, audio is 9'500 - 8'000, so 1, and the pacer is 12'000 -
    // 9'000, so 3.
    ring.record(2, 9'000, 8'000, 8'000, 9'500, 9'000, 12'000);
    EXPECT_EQ(lines_of(ring.csv())[2], "2,0,0,0,1,0,3,0");
}

TEST(FramePhaseRing, TwentyThousandFramesDumpTheNewestOldestFirst) {
    InTempCwd cwd;
    const std::string path = cwd.file("phases.csv");
    FramePhaseRing ring;
    ring.enable(path);
    for (std::uint64_t f = 0; f < 20'000; ++f) {
        // Frames follow each other without a gap: each ends at the next one's t. The guest phase
        // is then 1000 us, and the pacer takes the remaining 11000 of the 16000.
        const std::uint64_t t = 1'000'000 + f * 16'000'000;
        ring.record(f, t + 1'000'000, t + 2'000'000, t + 3'000'000, t + 4'000'000, t + 5'000'000,
                    t + 16'000'000);
    }
    ::testing::internal::CaptureStderr();
    ring.dump_csv();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[frame-phase] dumped 16384 frames -> " + path + "\n");
    const std::vector<std::string> rows = lines_of(text_of(path));
    // The header and 16384 kept frames. Of 20000 frames the oldest 3616 are overwritten, so the
    // first row left is frame 3616.
    ASSERT_EQ(rows.size(), 16'385u);
    EXPECT_EQ(rows[1], "3616,1000,1000,1000,1000,1000,11000,0");
    EXPECT_EQ(rows.back(), "19999,1000,1000,1000,1000,1000,11000,0");
    // Row i must hold frame 3615 + i, which catches a dump that starts at the wrong slot or
    // doesn't wrap.
    for (std::size_t i = 1; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].substr(0, rows[i].find(',')), std::to_string(3615 + i)) << i;
    EXPECT_TRUE(temporaries_of(path).empty());
}

// Each case lacks one thing a dump needs: samples, the switch or a path. All must stay silent, as
// there is no failure to report.
TEST(FramePhaseRing, NothingRecordedOrNoPathWritesNothing) {
    InTempCwd cwd;
    struct Case {
        const char* what;
        bool enable;
        std::string path;
        int samples;
    };
    for (const Case& c : {Case{"no sample", true, cwd.file("a.csv"), 0},
                          Case{"never switched on", false, cwd.file("b.csv"), 3},
                          Case{"empty path", true, "", 3}}) {
        SCOPED_TRACE(c.what);
        FramePhaseRing ring;
        if (c.enable)
            ring.enable(c.path);
        for (int i = 0; i < c.samples; ++i)
            ring.record(i, 1, 2, 3, 4, 5, 6);
        ::testing::internal::CaptureStderr();
        ring.dump_csv();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // The empty path names no file to look for.
        if (!c.path.empty()) {
            EXPECT_FALSE(file_exists(c.path));
        }
    }
}

TEST(FramePhaseRing, UnwritableCsvSaysSo) {
    InTempCwd cwd;
    FramePhaseRing missing_dir;
    const std::string absent = cwd.file("absent/phases.csv");
    missing_dir.enable(absent);
    missing_dir.record(1, 1, 2, 3, 4, 5, 6);
    ::testing::internal::CaptureStderr();
    missing_dir.dump_csv();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[frame-phase] could not write " + absent + "\n");

    // A directory in the file's place: the write fails, the directory stays.
    const std::string taken = cwd.file("taken");
    // The parent exists here, unlike in the first half, so the failure comes from the target
    // itself.
    ASSERT_EQ(::mkdir(taken.c_str(), 0755), 0);
    FramePhaseRing onto_dir;
    onto_dir.enable(taken);
    onto_dir.record(1, 1, 2, 3, 4, 5, 6);
    ::testing::internal::CaptureStderr();
    onto_dir.dump_csv();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[frame-phase] could not write " + taken + "\n");
    EXPECT_EQ(err.find("dumped"), std::string::npos);
}

// An unset variable and an empty one both leave the ring off; any other value is taken as the path
// of the CSV.
TEST(FramePhaseRing, SwitchNamesTheCsv) {
    struct Case {
        const char* value;
        bool on;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"p.csv", true}}) {
        // A null pointer can't be printed as text, so the unset case gets a name of its own.
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value != nullptr)
            ::setenv("HALVANE_FRAME_PHASE", c.value, 1);
        else
            ::unsetenv("HALVANE_FRAME_PHASE");
        FramePhaseRing ring;
        frame_phase_from_environment(ring);
        EXPECT_EQ(ring.enabled(), c.on);
        if (c.on) {
            EXPECT_EQ(ring.path(), "p.csv");
        }
    }
    ::unsetenv("HALVANE_FRAME_PHASE");
}

} // namespace
} // namespace halvane::test

// The provenance probe on a staged machine. WsProbeOff runs with the draw
// switch unset or "0", WsProbe with the four address switches set (see
// wsprobe.cmake): each set in a process of its own. WS_UPDATE_GOLDEN=1
// writes the golden report instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "remote/ws/ws_stage.hpp"
#include "remote/ws_probe.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// A file that cannot be opened gives an empty string, so a missing golden shows up as a failed
// comparison.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int count_lines_with(const std::string& text, const std::string& what) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

TEST(WsProbeOff, NoLineNoHookNoReport) {
    WsStage stage;
    const std::string err = stderr_of([] { ws_probe_arm(); });
    EXPECT_EQ(err, "");
    EXPECT_FALSE(ws_probe_armed());
    EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
    TempDir dir;
    EXPECT_FALSE(ws_probe_write_report(dir.file("probe.txt").c_str(), 0));
    // A refused report must not leave even an empty file behind.
    EXPECT_FALSE(std::ifstream(dir.file("probe.txt")).good());
}

class WsProbe : public ::testing::Test {
protected:
    void SetUp() override {
        arm_line_ = stderr_of([] { ws_probe_arm(); });
        ASSERT_TRUE(ws_probe_armed());
    }
    // One recorded draw of metatile (mx, my) at a ring cell.
    static void draw(std::uint32_t cell, std::uint32_t mx, std::uint32_t my) {
        // The hook takes the draw's arguments from the guest registers, so they have to be in
        // place before the entry call.
        g_cpu.R[1] = cell;
        g_cpu.R[2] = mx;
        g_cpu.R[3] = my;
        ws_probe_on_entry(kDraw);
    }
    // Each call writes the same path again, so a test can ask for several widths in turn. extra_px
    // is the margin on each side of the 240-pixel view.
    std::string report(int extra_px) {
        const std::string path = dir_.file("probe.txt");
        EXPECT_TRUE(ws_probe_write_report(path.c_str(), extra_px));
        return read_text(path);
    }
    WsStage stage_;
    TempDir dir_;
    std::string arm_line_;
};

TEST_F(WsProbe, ArmsOnceWithItsLineAndHook) {
    EXPECT_EQ(arm_line_, "[ws-probe] armed: DrawMetatileAt=0x08000100 fieldcamera=0x03000400 "
                         "gmain=0x03000300 cb2_overworld=0x08000200\n");
    EXPECT_EQ(g_runtime_fn_entry_hook, ws_probe_on_entry);
    // Arming again while armed is silent.
    EXPECT_EQ(stderr_of([] { ws_probe_arm(); }), "");
}

TEST_F(WsProbe, DrawMarksFourCellsWrappingTheRing) {
    draw(1023, 0xFFFFFFFB, 7); // metatile x -5: the low 16 bits
    // The registers now describe a draw at cell 500, but the entry address is not the draw
    // routine's, so nothing may be marked. The count of 4 below proves it.
    g_cpu.R[1] = 500;
    ws_probe_on_entry(kDraw + 2); // another function
    const WsProbeOwner* grid = ws_probe_owner_grid();
    // The four cells are cell + 0, 1, 32 and 33, taken modulo 1024 as one running index: 1023,
    // 1024, 1055 and 1056 become 1023, 0, 31 and 32. The right neighbour of the last column is
    // therefore cell 0, not the start of the same row.
    for (const std::uint32_t cell : {1023u, 0u, 31u, 32u}) {
        EXPECT_EQ(grid[cell].valid, 1) << cell;
        EXPECT_EQ(grid[cell].wx, -5) << cell;
        EXPECT_EQ(grid[cell].wy, 7) << cell;
    }
    int valid = 0;
    for (int i = 0; i < 1024; ++i)
        valid += grid[i].valid;
    EXPECT_EQ(valid, 4);
}

TEST_F(WsProbe, AliasMapSpansTheViewAndItsMargins) {
    struct Case {
        int extra_px, columns, span_px;
    };
    // Margins are rounded up to whole 8-pixel columns while the span stays in pixels: 33 needs 5
    // columns a side, so 30 + 10 = 40 columns, yet the span is 240 + 66 = 306.
    for (const Case c : {Case{0, 30, 240}, Case{40, 40, 320}, Case{33, 40, 306}}) {
        const std::string text = report(c.extra_px);
        int rows = 0;
        // The table runs from its heading to the first blank line. The heading is read off first
        // so that only column rows are counted.
        std::istringstream in(text.substr(text.find("# o  tmap_col")));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line) && !line.empty())
            ++rows;
        EXPECT_EQ(rows, c.columns) << c.extra_px;
        EXPECT_EQ(count_lines_with(text, "<margin>"), c.columns - 30) << c.extra_px;
        EXPECT_NE(text.find("ring cannot supply a " + std::to_string(c.span_px) + "-px span"),
                  std::string::npos)
            << text;
    }
}

TEST_F(WsProbe, ListedColumnIsAliasEvenWithTheRightOwner) {
    // Base column 2 owned by metatile 100 and the columns after it as an
    // unwrapped world would have them; columns 0 and 1 hold metatile 115,
    // right for o = 30 and 31 but listed before, at o = -2 and -1.
    stage_.put16(0x04000014, 16);
    // A metatile is two columns wide, so the loop gives columns 2 to 31 the metatiles 100 to 114.
    for (std::uint32_t c = 2; c < 32; c += 2)
        draw(c, 100 + (c - 2) / 2, 3);
    draw(0, 115, 3);
    const std::string text = report(24); // o = -3 .. 32
    // The expected metatile is 100 plus o / 2 rounded down. At o = -1 that is 99, but column 1
    // holds 115, so it is red. At o = 30 it is 115 and the owner agrees, yet column 0 was already
    // used at o = -2, so it is yellow and not green.
    for (const char* line : {"  -1        1   (115,3)  99  RED(wrong-owner)  <margin>\n",
                             "   0        2   (100,3)  100  green(ok)\n",
                             "  30        0   (115,3)  115  YELLOW(alias)  <margin>\n",
                             "  31        1   (115,3)  115  YELLOW(alias)  <margin>\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
}

TEST_F(WsProbe, StagedGridReportMatchesItsGolden) {
    WsStage& s = stage_;
    s.put16(0x04000000, 0x0200);
    s.put16(0x04000014, 8 * 6 + 3); // BG1 base column 6
    s.put16(0x04000016, 8 * 30);    // base row 30
    s.put16(0x04000018, 0x1FF);
    s.put32(kMain + 4, kOverworld | 1);
    // Twelve different halfwords, 0x0000 to 0xBBBB, so a camera field read from the wrong offset
    // changes the report.
    for (std::uint32_t i = 0; i < 12; ++i)
        s.put16(kCamera + 2 * i, static_cast<std::uint16_t>(0x1111 * i));
    // Rows 30, 31 and 0-15 owned around world metatile (40, 9); column 20
    // drawn twice, the second time by a far metatile.
    for (std::uint32_t r = 30; r < 30 + 18; r += 2)
        for (std::uint32_t c = 0; c < 32; c += 2)
            draw((r & 31) * 32 + c, 37 + c / 2, 9 + (r - 30) / 2);
    // Takes over columns 20 and 21 of rows 30 and 31, which the loop had given to metatile 37 + 10
    // = 47.
    draw(30 * 32 + 20, 90, 9);
    const std::string got = report(40);
    const std::string golden = std::string(WS_GOLDEN_DIR) + "/ws_probe_staged.txt";
    // The golden is written before it is read back, so an updating run compares the report with
    // itself.
    if (const char* update = std::getenv("WS_UPDATE_GOLDEN"); update != nullptr && update[0] == '1')
        std::ofstream(golden, std::ios::binary) << got;
    const std::string want = read_text(golden);
    EXPECT_EQ(got, want) << "got:\n" << got;
}

TEST_F(WsProbe, UnwritableReportFailsLoudly) {
    // The directory is never created, so opening the file for writing fails.
    const std::string path = dir_.file("missing/probe.txt");
    const char* p = path.c_str();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ws_probe_write_report(p, 0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[ws-probe] could not write " + path + "\n");
    // An empty or null path is refused as well; the capture has ended, so only the result is
    // checked.
    EXPECT_FALSE(ws_probe_write_report("", 0));
    EXPECT_FALSE(ws_probe_write_report(nullptr, 0));
}

TEST_F(WsProbe, NoBusNoReport) {
    // The probe is still armed here, so the refusal comes from having no machine to read.
    runtime_attach_bus(nullptr);
    EXPECT_FALSE(ws_probe_write_report(dir_.file("probe.txt").c_str(), 0));
}

} // namespace
} // namespace halvane::test

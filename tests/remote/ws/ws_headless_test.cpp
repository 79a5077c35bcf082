// The field program's own shell run headless with a 320-pixel view: the
// probe's report against its golden file, and with the sidecar on, the exit
// picture against its golden one (the margins show the world's real tiles,
// where the bare ring shows tiles wrapped round from the other side).
// WS_UPDATE_GOLDEN=1 writes the golden files instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/zethport_runner.hpp"
#include "remote/image_files.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"
#include "wsfield_symbols.h"

namespace halvane::test {
namespace {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kMargin = 40;

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool update_golden() {
    const char* v = std::getenv("WS_UPDATE_GOLDEN");
    return v != nullptr && v[0] == '1';
}

std::string golden(const std::string& name) {
    return std::string(WS_GOLDEN_DIR) + "/" + name;
}

struct FieldRun {
    ZethportRun run;
    DecodedImage picture;
    std::string report;
};

FieldRun run_field(const TempDir& dir, std::vector<std::string> env, const std::string& report) {
    env.push_back("HALVANE_STRICT_STATIC=1");
    env.push_back("HALVANE_WS_WIP=1");
    // The field is a 256 x 256 layer, which the game's margin policy takes for
    // a UI layer and hides in the margins; this test is about the ring.
    env.push_back("HALVANE_ZETH_UI_GATE=0");
    env.push_back(report + "=" + dir.file("report.txt"));
    const std::string rom = WSFIELD_ROM;
    FieldRun r;
    r.run =
        run_shell(WSFIELD_SHELL, dir,
                  {"--rom", rom, "--rom-sha1", sha1_of(read_file(rom)), "--bios", bios_image_path(),
                   "--save-path", dir.file("field.sav"), "--no-window", "--frames", "100",
                   "--view-width", std::to_string(kWidth), "--dump-png", dir.file("out.png")},
                  env);
    r.picture = decode_png(dir.file("out.png"));
    r.report = read_text(dir.file("report.txt"));
    return r;
}

const std::vector<std::string> kProbeSwitches = {
    "HALVANE_WS_PROBE_DRAWMETATILE=" + hex(WSFIELD_DrawMetatileAt),
    "HALVANE_WS_PROBE_FIELDCAMERA=" + hex(WSFIELD_gFieldCamera),
    "HALVANE_WS_PROBE_GMAIN=" + hex(WSFIELD_gMain),
    "HALVANE_WS_PROBE_CB2_OVERWORLD=" + hex(WSFIELD_CB2_Overworld),
};

const std::vector<std::string> kSidecarSwitches = {
    "HALVANE_WS_SIDECAR=1",
    "HALVANE_WS_SC_ACTIVE=1",
    "HALVANE_WS_SC_DRAWMETATILE=" + hex(WSFIELD_DrawMetatileAt),
    "HALVANE_WS_SC_TILEMAP_PTRS=" + hex(WSFIELD_gTilemapPtrs),
    "HALVANE_WS_SC_MAPHEADER=" + hex(WSFIELD_gMapHeader),
    "HALVANE_WS_SC_GMAIN=" + hex(WSFIELD_gMain),
    "HALVANE_WS_SC_CB2_OVERWORLD=" + hex(WSFIELD_CB2_Overworld),
    "HALVANE_WS_SC_CURCOORDS=" + hex(WSFIELD_gCoords),
};

// "" when the pictures are equal in columns [from, to) of every row.
std::string compare_columns(const DecodedImage& a, const DecodedImage& b, std::uint32_t from,
                            std::uint32_t to) {
    int differ = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c)
                differ += a.rgb[(y * a.width + x) * 3 + c] != b.rgb[(y * b.width + x) * 3 + c];
    return differ == 0 ? "" : std::to_string(differ) + " channel values differ";
}

TEST(WsHeadless, ProbeReportMatchesItsGolden) {
    TempDir dir;
    const FieldRun r = run_field(dir, kProbeSwitches, "HALVANE_WS_PROBE_DUMP");
    ASSERT_EQ(r.run.exit_code, 0) << describe(r.run);
    EXPECT_TRUE(
        has_line(r.run.err, "[ws-probe] wrote " + dir.file("report.txt") + " (draws=560 alias=8)"))
        << describe(r.run);
    if (update_golden())
        std::ofstream(golden("wsfield_probe.txt"), std::ios::binary) << r.report;
    EXPECT_EQ(r.report, read_text(golden("wsfield_probe.txt"))) << r.report;
}

TEST(WsHeadless, SidecarFillsTheMarginsWithTheRealWorld) {
    TempDir plain_dir, dir;
    const FieldRun plain = run_field(plain_dir, kProbeSwitches, "HALVANE_WS_PROBE_DUMP");
    const FieldRun r = run_field(dir, kSidecarSwitches, "HALVANE_WS_SC_DUMP");
    ASSERT_EQ(r.run.exit_code, 0) << describe(r.run);
    ASSERT_TRUE(r.picture.ok) << r.picture.error;
    ASSERT_TRUE(plain.picture.ok) << plain.picture.error;
    ASSERT_EQ(r.picture.width, kWidth);
    EXPECT_NE(r.report.find("\nSUMMARY: span=40  resolved_from_cache=40  "
                            "world_tiles_consecutive(no-alias)=YES\n"),
              std::string::npos)
        << r.report;
    // The view itself is the game's; the margins are not the ring's.
    EXPECT_EQ(compare_columns(r.picture, plain.picture, kMargin, kMargin + 240), "");
    EXPECT_NE(compare_columns(r.picture, plain.picture, kMargin + 240, kWidth), "");
    EXPECT_NE(compare_columns(r.picture, plain.picture, 0, kMargin), "");
    const std::string png = golden("wsfield_sidecar.png");
    if (update_golden())
        write_file(png, read_file(dir.file("out.png")));
    const DecodedImage want = decode_png(png);
    ASSERT_TRUE(want.ok) << png << ": " << want.error;
    ASSERT_EQ(want.width, r.picture.width);
    ASSERT_EQ(want.height, r.picture.height);
    EXPECT_EQ(compare_columns(want, r.picture, 0, kWidth), "");
}

} // namespace
} // namespace halvane::test

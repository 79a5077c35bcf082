// What Zethport leaves at the end of a headless run: the coverage summary and
// JSON, the dumps its switches ask for, and the memory write trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string text_of(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

class ZethportExit : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        rom_bytes = read_file(demo_rom_path());
        ASSERT_FALSE(rom_bytes.empty()) << demo_rom_path();
        write_file(dir.file("demo.gba"), rom_bytes);
    }

    ZethportRun play(const std::vector<std::string>& env) {
        return run_zethport(dir,
                            {"--rom", dir.file("demo.gba"), "--bios", bios_image_path(),
                             "--no-window", "--frames", "30", "--save-path", dir.file("demo.sav")},
                            env);
    }

    // What the run added beside the ROM, its save, the link and what
    // start-up keeps beside the program (the chosen files, the mods folder,
    // the self-heal cache).
    std::vector<std::string> left_files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            static const std::vector<std::string> kept = {
                "demo.gba", "demo.sav", "demo.sav.lock", "bios.cfg",
                "rom.cfg",  "mods",     "tovish_cache"};
            if (std::find(kept.begin(), kept.end(), n) == kept.end() && !e.is_symlink())
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::vector<std::uint8_t> rom_bytes;
};

TEST_F(ZethportExit, FullyStaticRunLeavesOnlyTheCoverageJson) {
    const ZethportRun r = play({});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.out, "self_heal_coverage=FULLY_STATIC dispatch_misses=0 "
                                "interpreted_insns=0 healed_native=0"))
        << describe(r);
    EXPECT_EQ(left_files(), std::vector<std::string>{"tovish_coverage_HTST.json"});
    EXPECT_TRUE(
        has_text(text_of(dir.file("tovish_coverage_HTST.json")), "\"coverage\":\"FULLY_STATIC\""));
    // The summary comes after the final report.
    EXPECT_LT(r.out.find("\nfinal_pc="), r.out.find("self_heal_coverage="));
}

TEST_F(ZethportExit, IwramDumpIsTheGuestsInternalMemory) {
    const ZethportRun r = play({"HALVANE_IWRAM_DUMP=iwram.bin"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.out, "iwram_dump_saved path=\"iwram.bin\" bytes=32768")) << describe(r);
    const std::vector<std::uint8_t> dump = read_file(dir.file("iwram.bin"));
    ASSERT_EQ(dump.size(), 32768u);
    // The demo's interrupt vector (at 0x03007FFC) names its handler at
    // 0x03000000, the first byte of the dump: code copied there from the
    // cartridge.
    const std::uint32_t vector =
        dump[0x7FFC] | dump[0x7FFD] << 8 | dump[0x7FFE] << 16 | std::uint32_t{dump[0x7FFF]} << 24;
    EXPECT_EQ(vector, 0x03000000u);
    EXPECT_NE(std::search(rom_bytes.begin(), rom_bytes.end(), dump.begin(), dump.begin() + 64),
              rom_bytes.end());
}

TEST_F(ZethportExit, UnwritableCoverageJsonStillLeavesTheLaterDumps) {
    const std::string json = dir.file("absent/cov.json");
    const ZethportRun r = play({"HALVANE_COVERAGE_JSON=" + json, "HALVANE_IWRAM_DUMP=iwram.bin"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, "self_heal: could not open " + json + " for the coverage summary"))
        << describe(r);
    EXPECT_TRUE(has_line(r.out, "iwram_dump_saved path=\"iwram.bin\" bytes=32768")) << describe(r);
    EXPECT_EQ(read_file(dir.file("iwram.bin")).size(), 32768u);
}

TEST_F(ZethportExit, EmptyMissFragWritesNoProposal) {
    const ZethportRun r = play({"HALVANE_MISS_FRAG="});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_text(r.out, "self_heal_coverage=")) << describe(r);
    EXPECT_EQ(left_files(), std::vector<std::string>{"tovish_coverage_HTST.json"});
}

TEST_F(ZethportExit, InstructionRingIntoMissingDirectoryIsNotSaved) {
    const std::string path = dir.file("absent/fp.bin");
    const ZethportRun r = play({"HALVANE_FP_SAVE=" + path});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] fp_ring not saved to \"" + path +
                                    "\" (empty or unwritable)"))
        << describe(r);
    EXPECT_FALSE(has_text(r.out, "fp_ring_saved")) << describe(r);
}

TEST_F(ZethportExit, WriteTraceFollowsTheFrames) {
    const ZethportRun r =
        play({"HALVANE_WRAM_TRACE=trace.jsonl", "HALVANE_WRAM_TRACE_LO=0x05000000",
              "HALVANE_WRAM_TRACE_HI=0x07FFFFFF"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    const std::vector<std::string> lines = text_lines(text_of(dir.file("trace.jsonl")));
    ASSERT_FALSE(lines.empty()) << describe(r);
    // The demo scrolls and moves its sprites every frame: OAM changes on
    // frames after the first step, in frame order, all inside the window.
    std::uint64_t last_frame = 0;
    bool oam = false;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("{\"f\":", 0), 0u) << line;
        const std::uint64_t f = std::stoull(line.substr(5));
        EXPECT_GE(f, 1u) << line;
        EXPECT_GE(f, last_frame) << line;
        last_frame = f;
        const std::string adr = line.substr(line.find("\"adr\":\"") + 7, 10);
        EXPECT_GE(adr, "0x05000000") << line;
        EXPECT_LE(adr, "0x07ffffff") << line;
        oam = oam || adr.rfind("0x07", 0) == 0;
    }
    EXPECT_TRUE(oam);
    EXPECT_GT(last_frame, 10u);
}

TEST_F(ZethportExit, SessionDiagnosticsNeedAGameHook) {
    // Zethport has neither a touch handler nor a diagnostics hook.
    const ZethportRun r = play({"HALVANE_SESSION_DIAGNOSTICS=1"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_FALSE(file_exists(dir.file("diagnostics")));
    EXPECT_FALSE(has_text(r.err, "session diagnostics")) << describe(r);
}

} // namespace
} // namespace halvane::test

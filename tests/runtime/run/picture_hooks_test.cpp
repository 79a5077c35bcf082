// A run starts with every widescreen hook at its start value, whatever an
// earlier run or test left (the mod hooks are the mod runtime's and the
// chip's to clear), takes the affine-filter switch from its options,
// and publishes the margins it read back from the picture chip.
#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/run/run_in_process.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using namespace gba;

// Only the addresses of this function and the ones below it matter: they are non-null values that
// a run has to replace with nullptr.
int remap(std::uint32_t, std::int32_t, std::int32_t, std::int32_t*, std::int32_t*) {
    return 0;
}
int policy(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t*) {
    return 0;
}
int provider(std::uint32_t, std::int32_t, std::int32_t, std::uint16_t*) {
    return 0;
}
int filter(std::uint32_t, std::int32_t) {
    return 0;
}
const std::uint8_t* line_provider(std::int32_t, std::int32_t*, std::int32_t*) {
    return nullptr;
}
int keep_by_attr(std::uint32_t, std::uint16_t, std::uint16_t, std::uint16_t, std::int32_t*) {
    return 0;
}
int keep_by_pos(std::int32_t, std::int32_t*) {
    return 0;
}

// Each value differs from the one expect_start_values asks for, so a hook that the run leaves
// alone is noticed. The exception is the affine-filter switch, which stays 1 when the option asks
// for 1.
void set_every_hook() {
    g_ppu_bg_column_remap = remap;
    g_ppu_bg_column_remap_mask = 1;
    g_ppu_bg_column_policy = policy;
    g_ppu_bg_column_policy_mask = 0;
    g_ppu_pillarbox = 1;
    g_ppu_margin_fill = 1;
    g_ppu_extended_view_provider = provider;
    g_ppu_affine_filter_hook = filter;
    g_ppu_affine_filter_enabled = 1;
    g_ppu_obj_line_provider = line_provider;
    g_ppu_obj_clip_240 = 1;
    g_ppu_obj_keep_x_by_attr = keep_by_attr;
    g_ppu_obj_keep_x_by_pos = keep_by_pos;
    g_ppu_blank_left_margin = 1;
    g_ppu_blank_right_margin = 1;
}

// The affine-filter switch is a parameter because it is the one value here that follows the
// command line; the others are the same after every start.
void expect_start_values(int affine_filter) {
    EXPECT_EQ(g_ppu_bg_column_remap, nullptr);
    EXPECT_EQ(g_ppu_bg_column_remap_mask, 15u);
    EXPECT_EQ(g_ppu_bg_column_policy, nullptr);
    EXPECT_EQ(g_ppu_bg_column_policy_mask, 15u);
    EXPECT_EQ(g_ppu_pillarbox, 0);
    EXPECT_EQ(g_ppu_margin_fill, 0);
    EXPECT_EQ(g_ppu_extended_view_provider, nullptr);
    EXPECT_EQ(g_ppu_affine_filter_hook, nullptr);
    EXPECT_EQ(g_ppu_affine_filter_enabled, affine_filter);
    EXPECT_EQ(g_ppu_obj_line_provider, nullptr);
    EXPECT_EQ(g_ppu_obj_clip_240, 0);
    EXPECT_EQ(g_ppu_obj_keep_x_by_attr, nullptr);
    EXPECT_EQ(g_ppu_obj_keep_x_by_pos, nullptr);
    EXPECT_EQ(g_ppu_blank_left_margin, 0);
    EXPECT_EQ(g_ppu_blank_right_margin, 0);
}

class PictureHooksInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        // Hashed from the very file that is passed as --rom, so the options and the ROM agree
        // whatever the demo image contains.
        options.rom_sha1 = test::sha1_of(test::read_file(test::demo_rom_path()));
        options.max_view_width = 448;
        options.extended_view_opt_in = 1;
    }
    // The hooks are globals, so values left by set_every_hook would reach later tests in the same
    // process, also when a run failed halfway.
    void TearDown() override { ppu_reset_wide_hooks(); }

    // Extra arguments follow the fixed ones, and the save file goes to the temporary directory.
    // With zero steps asked for, the tests look at what the start of a run sets up.
    int run(std::vector<std::string> extra) {
        std::vector<std::string> args{dir.file("Zethport"),
                                      "--rom",
                                      test::demo_rom_path(),
                                      "--bios",
                                      test::bios_image_path(),
                                      "--no-window",
                                      "--save-path",
                                      dir.file("demo.sav"),
                                      "--steps",
                                      "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        test::InProcessRun r = test::run_game_in_process(args, options);
        out = r.out;
        err = r.err;
        return r.exit_code;
    }

    test::TempDir dir;
    RunOptions options;
    std::string out, err;
};

TEST_F(PictureHooksInProcess, RunStartsWithEveryHookAtItsStartValue) {
    struct Case {
        std::vector<std::string> args;
        int affine_filter;
    };
    for (const Case& c : {Case{{}, 0}, Case{{"--affine-filter", "1"}, 1}}) {
        // Set again before every run, since the run before has cleared them. In the first case the
        // switch must fall from 1 to 0 without any option.
        set_every_hook();
        ASSERT_EQ(run(c.args), 0) << out << err;
        expect_start_values(c.affine_filter);
    }
}

TEST_F(PictureHooksInProcess, PublishesTheMarginsReadBack) {
    // One more than the limit of 448, so the width is clamped: 448 - 240 = 208 extra columns, 104
    // on each side.
    ASSERT_EQ(run({"--view-width", "449"}), 0) << out << err;
    EXPECT_EQ(g_ppu_view_margins.left, 104u);
    EXPECT_EQ(g_ppu_view_margins.right, 104u) << "clamped to this game's 448";
    EXPECT_EQ(g_ppu_view_margins.width, 448u);
    EXPECT_EQ(g_ppu_view_margins.larger, 104u);
    EXPECT_EQ(g_ppu_view_margins.widened, 1);

    // The limit is raised so that 301 passes unclamped. Its 61 extra columns cannot be halved
    // evenly: the left side gets 30, the right 31, and larger is the greater of the two.
    options.max_view_width = 896;
    ASSERT_EQ(run({"--view-width", "301"}), 0) << out << err;
    EXPECT_EQ(g_ppu_view_margins.left, 30u);
    EXPECT_EQ(g_ppu_view_margins.right, 31u);
    EXPECT_EQ(g_ppu_view_margins.width, 301u);
    EXPECT_EQ(g_ppu_view_margins.larger, 31u);

    // No width is asked for, so the margins published by the run before must go back to a plain
    // 240 columns.
    ASSERT_EQ(run({}), 0) << out << err;
    EXPECT_EQ(g_ppu_view_margins.width, 240u);
    EXPECT_EQ(g_ppu_view_margins.larger, 0u);
    EXPECT_EQ(g_ppu_view_margins.widened, 0);
}

} // namespace
} // namespace halvane

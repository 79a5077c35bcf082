// The game's registrations as static initialisation leaves them, a mod
// activation over them, and the callbacks the game hands the shell.
#include <gtest/gtest.h>

#include <string>

#include "fake_overlay.hpp"
#include "game/cheats_menu.hpp"
#include "game/ff_button.hpp"
#include "game/game_addresses.hpp"
#include "game/game_frame.hpp"
#include "game/game_main.hpp"
#include "game/game_plugins.hpp"
#include "game/guest_hooks.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "hook_machine.hpp"
#include "mods/mod_plugin.hpp"
#include "runtime/abi/pc_hooks.h"

namespace zeth::test {
namespace {

// Checks what the game has registered before any test runs, and how a mod activation acts on the
// game's state. Plugins sit in a registry by name, the reset hook in a list, and the PC hooks in
// numbered slots that are enabled separately by plugin id. mod_runtime_activate works from the
// catalog: with a loaded one it runs the reset hook and then the applied plugins, otherwise it
// changes nothing. All of these are process-wide, so the fixture puts back the catalog, the layer
// and the hook switches.
TEST(GamePluginsRegistration, BeforeMain) {
    const halvane::TrustedPluginRegistry& plugins = halvane::trusted_plugin_registry();
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins.at("zeth.widescreen"), &widescreen_plugin_activate);
    EXPECT_EQ(plugins.at("zeth.no-laws"), &no_laws_plugin_activate);

    const halvane::ModResetHookList& resets = halvane::mod_reset_hooks();
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0], &game_reset_hook);

    ASSERT_EQ(g_mod_hooks.registered, 4);
    const GbaModHookFn callbacks[] = {lzss_guard_hook, haptics_damage_hook,
                                      haptics_damage_store_hook, haptics_popup_hook};
    const std::uint32_t pcs[] = {kLzssDecompressPc, kDamagePc, kDamageStorePc, kDamagePopupPc};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(g_mod_hooks.slots[i].plugin_id, i == 0 ? "zeth.lzss-guard" : "zeth.haptics")
            << "row " << i;
        EXPECT_EQ(g_mod_hooks.slots[i].pc, pcs[i]) << "row " << i;
        EXPECT_EQ(g_mod_hooks.slots[i].callback, callbacks[i]) << "row " << i;
    }
}

// The catalog and the picture chip's globals as a test left them are put back.
class GameActivation : public ::testing::Test {
protected:
    // Every test starts with the PC hooks disabled. They stay registered, so a test can enable
    // them again by plugin id.
    void SetUp() override {
        game_layer_reset_for_tests();
        gba::ppu_reset_wide_hooks();
        gba_mod_disable_all_pc_hooks();
    }
    void TearDown() override {
        halvane::ModCatalog& c = halvane::mod_catalog();
        // A catalog left loaded would let a later activation in the same process run this test's
        // plugins.
        c.loaded = false;
        c.applied = {};
        game_layer_reset_for_tests();
        gba::ppu_reset_wide_hooks();
        gba_mod_disable_all_pc_hooks();
    }

    // Static, so that it converts to the plain function pointer the picture chip takes; its
    // address shows whether the pointer was touched.
    static int dummy_policy(std::uint32_t, std::uint32_t, std::int32_t, std::int32_t*) { return 1; }

    // What a previous run of the frame hook and the cheat left behind.
    void dirty() {
        // Each value here differs from what the reset leaves, so a field the reset forgets is
        // noticed. The popup line counter is the exception: it has to survive.
        g_game_layer.margin_left = 104;
        g_game_layer.no_laws = true;
        g_haptics.armed = true;
        g_haptics.popup_lines = 3;
        gba::g_ppu_margin_fill = 1;
        gba::g_ppu_obj_clip_240 = 1;
        gba::g_ppu_bg_column_policy = dummy_policy;
        gba::g_ppu_bg_column_policy_mask = 5;
        gba::g_ppu_pillarbox = 1;
    }
    // As game_main leaves them.
    void enable_game_hooks() {
        // One slot belongs to the guard and three to the haptics, which gives the enabled count of
        // 4 that the tests expect.
        gba_mod_enable_plugin_hooks(kLzssGuardPlugin, 1);
        gba_mod_enable_plugin_hooks(kHapticsPlugin, 1);
    }
};

TEST_F(GameActivation, LoadedCatalogResetsTheLayerAndRunsBothPlugins) {
    halvane::ModCatalog& c = halvane::mod_catalog();
    c.loaded = true;
    // Each entry carries its activation function directly; both are expected to run in the order
    // of this list.
    c.applied.plugins = {{"zeth.widescreen", "pkg", "ws", widescreen_plugin_activate},
                         {"zeth.no-laws", "pkg", "cheat", no_laws_plugin_activate}};
    enable_game_hooks();
    dirty();
    const std::string err = stderr_of([] { mod_runtime_activate(); });
    EXPECT_EQ(err, "[zeth] ws: margin policy installed (zeth.widescreen)\n"
                   "[zeth] cheats: no-laws plugin active (flag=0)\n")
        << "the reset hook clears the cheat before the plugins run";
    // The activation must not switch off the game's own hooks: all four are still enabled
    // afterwards.
    EXPECT_EQ(g_mod_hooks.enabled_count.load(), 4);
    EXPECT_EQ(gba_mod_plugin_hooks_enabled(kLzssGuardPlugin), 1);
    EXPECT_EQ(gba_mod_plugin_hooks_enabled(kHapticsPlugin), 1);
    EXPECT_EQ(g_game_layer.margin_left, 0);
    EXPECT_FALSE(g_game_layer.no_laws);
    EXPECT_FALSE(g_haptics.armed);
    EXPECT_EQ(g_haptics.popup_lines, 3) << "line counters outlive a reset";
    EXPECT_EQ(gba::g_ppu_margin_fill, 0);
    EXPECT_EQ(gba::g_ppu_obj_clip_240, 0);
    // The policy pointer is null after the activation, although the widescreen plugin has run. It
    // is game_frame_hook that sets the pointer, depending on the frame's margins and backgrounds.
    EXPECT_EQ(gba::g_ppu_bg_column_policy, nullptr);
    EXPECT_EQ(gba::g_ppu_bg_column_policy_mask, 0u);
    EXPECT_EQ(gba::g_ppu_pillarbox, 0);
}

// The catalog is not loaded here, so the activation returns without a log line, and the dirty
// values prove that neither the reset hook nor a plugin ran.
TEST_F(GameActivation, UnloadedCatalogLeavesEverything) {
    enable_game_hooks();
    dirty();
    const std::string err = stderr_of([] { mod_runtime_activate(); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_mod_hooks.enabled_count.load(), 4);
    EXPECT_TRUE(g_game_layer.no_laws) << "no reset hook ran";
    EXPECT_EQ(g_game_layer.margin_left, 104);
    EXPECT_EQ(gba::g_ppu_bg_column_policy, &dummy_policy);
    EXPECT_EQ(gba::g_ppu_pillarbox, 1);
}

// Activating the plugin only reports the flag. It neither sets nor clears it, so flag=1 is printed
// and the cheat stays on.
TEST_F(GameActivation, CheatPluginShowsTheFlag) {
    g_game_layer.no_laws = true;
    EXPECT_EQ(stderr_of([] { no_laws_plugin_activate(); }),
              "[zeth] cheats: no-laws plugin active (flag=1)\n");
    EXPECT_TRUE(g_game_layer.no_laws);
}

TEST_F(GameActivation, RunOptionsCarryTheGameCallbacks) {
    const halvane::RunOptions o = zeth_run_options();
    EXPECT_EQ(o.frame_hook, &game_frame_hook);
    EXPECT_EQ(o.fast_forward_active, &ff_button_active);
    EXPECT_EQ(o.menu_extend, &cheats_menu_extend);
    EXPECT_EQ(o.menu_apply, &cheats_menu_apply);
    // The draw callback is an adapter without a name to compare with, so the test checks that it
    // is set and then calls it.
    ASSERT_NE(o.overlay_draw, nullptr);
    // The adapter reaches the button: a touch seen makes it draw.
    g_ff_pointer_source = [] { return std::vector<halvane::TouchPointerView>(1); };
    FakeOverlay overlay;
    // A single default pointer is enough to count as a touch. The button then draws with three
    // overlay calls and stores the overlay's own time as its last draw.
    o.overlay_draw(overlay);
    EXPECT_TRUE(g_ff_button.drawn_before);
    EXPECT_EQ(g_ff_button.last_draw_ms, overlay.now);
    EXPECT_EQ(overlay.calls.size(), 3u);
}

} // namespace
} // namespace zeth::test

// The two registries and activation: what an activation clears, the order it
// runs reset hooks and plugins in, and what a failing or re-entering plugin
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "mod_runtime_fixture.hpp"

namespace halvane {
namespace {

using test::ModRuntimeCase;

// Checks plugin registration, reset hooks and activation by letting callbacks leave traces. The
// callbacks are plain functions without a context argument, so they report through file-level
// state: this log for order and counts, and g_seen for what a plugin finds on entry. A case
// registers its hooks, fills the applied selection with apply(), activates and then reads the
// traces. The log is emptied before each test, but registered hooks and plugins stay for the life
// of the process, so checks must allow for entries from other cases.
std::vector<std::string> g_log;

// Two separate functions, so that repeating an id with the same function can be told from
// repeating it with another one.
void plugin_a() {}
void plugin_b() {}

void log_reset_first() {
    g_log.push_back("reset:first");
}
void log_reset_second() {
    g_log.push_back("reset:second");
}
// Has its own log entry, so its count does not mix with the hooks that the ordering test
// registers.
void log_reset_dup() {
    g_log.push_back("reset:dup");
}

std::size_t count(const std::string& name) {
    return static_cast<std::size_t>(std::count(g_log.begin(), g_log.end(), name));
}

// The entries of the log among `names`, in log order: other cases may have
// registered reset hooks of their own in this process.
std::vector<std::string> only(std::initializer_list<const char*> names) {
    // Repeats are kept, so a hook that ran twice shows up twice and fails the comparison.
    std::vector<std::string> out;
    for (const std::string& e : g_log) {
        if (std::find(names.begin(), names.end(), e) != names.end())
            out.push_back(e);
    }
    return out;
}

class ModRuntime : public ModRuntimeCase {
protected:
    void SetUp() override {
        ModRuntimeCase::SetUp();
        // The base class resets the runtime but knows nothing of this log. Without the clear,
        // counts would carry over from earlier tests.
        g_log.clear();
    }
};

TEST_F(ModRuntime, RegistersEachIdOnceAndKeepsTheFirstFunction) {
    auto& reg = trusted_plugin_registry();
    EXPECT_EQ(gba_mod_register_trusted_plugin("modrt.twice", plugin_a), 1);
    // The same id with the same function is accepted again but adds no entry, which lets fixtures
    // register their plugins in every SetUp.
    EXPECT_EQ(gba_mod_register_trusted_plugin("modrt.twice", plugin_a), 1);
    EXPECT_EQ(reg.count("modrt.twice"), 1u);
    EXPECT_EQ(gba_mod_register_trusted_plugin("modrt.twice", plugin_b), 0);
    EXPECT_EQ(reg.at("modrt.twice"), plugin_a);

    // 96 characters is the longest id accepted; the next test has 97 refused.
    EXPECT_EQ(gba_mod_register_trusted_plugin(std::string(96, 'm').c_str(), plugin_a), 1);
}

TEST_F(ModRuntime, RefusesBadRegistrations) {
    // Named rather than built inside the table, because the table keeps just the pointer and a
    // temporary string would be gone before the loop reads it.
    const std::string long_id(97, 'm');
    const struct {
        const char* id;
        TrustedPluginFn fn;
    } cases[] = {
        {nullptr, plugin_a},
        {"modrt.nofn", nullptr},
        {"Modrt.upper", plugin_a},
        {".modrt.lead", plugin_a},
        {"modrt.trail.", plugin_a},
        {long_id.c_str(), plugin_a},
        {"", plugin_a},
    };
    // The registry can't be emptied and may hold ids from other tests, so the check compares sizes
    // instead of expecting a fixed number.
    const std::size_t before = trusted_plugin_registry().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id == nullptr ? "(null)" : c.id);
        EXPECT_EQ(gba_mod_register_trusted_plugin(c.id, c.fn), 0);
    }
    EXPECT_EQ(trusted_plugin_registry().size(), before);
}

TEST_F(ModRuntime, AResetHookAddedTwiceRunsOnce) {
    EXPECT_EQ(gba_mod_register_reset_hook(nullptr), 0);
    EXPECT_EQ(gba_mod_register_reset_hook(log_reset_dup), 1);
    EXPECT_EQ(gba_mod_register_reset_hook(log_reset_dup), 1);
    const auto& hooks = mod_reset_hooks();
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), log_reset_dup), 1);
    // Adds no plugins, but marks the catalog as loaded; activation leaves an unloaded catalog
    // alone and would not run the hook.
    apply({});
    mod_runtime_activate();
    EXPECT_EQ(count("reset:dup"), 1u);
}

// Room for 38400 16-bit pixels, one 240 by 160 picture, held as 19200 words so that the buffer is
// aligned to 32 bits. Being static, it outlives the pointers handed to the picture code.
std::uint32_t g_pixels[240 * 160 / 2];
const std::uint16_t* bitmap() {
    return reinterpret_cast<const std::uint16_t*>(g_pixels);
}

std::uint32_t g_pc_hook_calls = 0;
int pc_hook(std::uint32_t, std::uint32_t, GbaCpuState*) {
    ++g_pc_hook_calls;
    return 0;
}

// Claims that every frame was produced without touching the buffer. The tests need just a valid
// callback to open a stream with.
std::size_t silence(void*, std::int16_t*, std::size_t frames) {
    return frames;
}

TEST_F(ModRuntime, UnloadedCatalogLeavesEveryHook) {
    ASSERT_EQ(gba_mod_register_pc_hook("modrt.game", 0x08000100, 0, pc_hook), 1);
    ASSERT_EQ(gba_mod_enable_plugin_hooks("modrt.game", 1), 1);
    gba::ppu_set_bg2_bitmap(bitmap());
    ASSERT_EQ(gba_mod_register_reset_hook(log_reset_first), 1);
    mod_catalog().widescreen_request = true;

    // SetUp left the catalog unloaded and nothing here calls apply(), so this call must return
    // before it clears or runs anything.
    mod_runtime_activate();

    EXPECT_EQ(gba_mod_plugin_hooks_enabled("modrt.game"), 1);
    EXPECT_EQ(gba::ppu_bg2_bitmap(), bitmap());
    // log_reset_first is registered by now, so an empty log proves that the reset hooks were
    // skipped too.
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(gba_mod_widescreen(), 1);
}

// What plugin A saw on entry.
struct Seen {
    // Everything starts as false or zero, so a plugin that never ran can't pass for one that saw a
    // clean state.
    bool ran = false;
    bool requests_cleared = false;
    bool picture_hooks_null = false;
    bool pc_hooks_disabled = false;
    bool old_stream_closed = false;
    std::uint32_t depth = 0;
    std::uint64_t stream = 0;
};
Seen g_seen;
// Id of the stream opened before activation; the plugin compares the mixer's current id with it.
std::uint64_t g_old_stream = 0;

// Records its findings and leaves judging them to the test. The state must be read before the new
// stream is opened, because opening one could change the mixer's stream id and hide an old stream
// that was still there.
void plugin_look() {
    const ModCatalog& c = mod_catalog();
    g_seen.ran = true;
    g_seen.requests_cleared = !c.widescreen_request && c.view_width_request == 0;
    g_seen.picture_hooks_null = gba::ppu_bg2_bitmap() == nullptr &&
                                gba::ppu_obj_remap() == nullptr &&
                                gba::ppu_sprite_overlay() == nullptr;
    g_seen.pc_hooks_disabled = gba_mod_plugin_hooks_enabled("modrt.game") == 0;
    g_seen.old_stream_closed = gba::host_mixer_state().stream_id != g_old_stream;
    g_seen.depth = gba::host_mixer_state().plugin_call_depth;
    g_seen.stream = gba_mod_audio_open_stream(silence, nullptr);
    g_log.push_back("plugin:A");
}

void plugin_second() {
    g_log.push_back("plugin:B");
    // Depth 1 and not 2 shows that the bracket of the plugin before it was closed, so brackets do
    // not nest from one plugin to the next.
    EXPECT_EQ(gba::host_mixer_state().plugin_call_depth, 1u);
}

TEST_F(ModRuntime, ActivationClearsThenRunsResetHooksThenPlugins) {
    ASSERT_EQ(gba_mod_register_pc_hook("modrt.game", 0x08000100, 0, pc_hook), 1);
    ASSERT_EQ(gba_mod_enable_plugin_hooks("modrt.game", 1), 1);
    // Empty objects are enough, since the test cares just whether the pointers to them are
    // dropped.
    const gba::ObjRemap remap{};
    const gba::SpriteOverlay overlay{};
    gba::ppu_set_bg2_bitmap(bitmap());
    gba::ppu_set_obj_remap(&remap);
    gba::ppu_set_sprite_overlay(&overlay);
    // The test is not a plugin, so it opens the call bracket by hand around the stream and closes
    // it again, leaving the depth at zero for the activation.
    gba::host_mixer_begin_plugin_call();
    g_old_stream = gba_mod_audio_open_stream(silence, nullptr);
    gba::host_mixer_end_plugin_call();
    ASSERT_NE(g_old_stream, 0u);
    // An earlier case in the same process may have added this hook already. Adding it again
    // changes nothing, so it still comes before log_reset_second.
    ASSERT_EQ(gba_mod_register_reset_hook(log_reset_first), 1);
    ASSERT_EQ(gba_mod_register_reset_hook(log_reset_second), 1);
    g_seen = Seen{};
    apply({{"modrt.look", plugin_look}, {"modrt.second", plugin_second}});
    // Stale requests, set directly in the catalog, that the activation has to clear before the
    // first plugin looks.
    mod_catalog().widescreen_request = true;
    mod_catalog().view_width_request = 400;

    mod_runtime_activate();

    ASSERT_TRUE(g_seen.ran);
    EXPECT_TRUE(g_seen.requests_cleared);
    EXPECT_TRUE(g_seen.picture_hooks_null);
    EXPECT_TRUE(g_seen.pc_hooks_disabled);
    EXPECT_TRUE(g_seen.old_stream_closed);
    EXPECT_EQ(g_seen.depth, 1u);
    EXPECT_NE(g_seen.stream, 0u) << "a plugin stream opens inside the bracket";
    EXPECT_EQ(gba::host_mixer_state().plugin_call_depth, 0u);
    EXPECT_EQ(only({"reset:first", "reset:second", "plugin:A", "plugin:B"}),
              (std::vector<std::string>{"reset:first", "reset:second", "plugin:A", "plugin:B"}));
    // Guards the index below. With the hook from the duplicate test present, the log could be dup,
    // first, second, A, B: size 5, and index 3 must be plugin:A. A hook that ran after a plugin
    // would shift that place.
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log[g_log.size() - 2], "plugin:A") << "every reset hook runs before any plugin";
}

void plugin_boom() {
    g_log.push_back("plugin:boom");
    throw std::runtime_error("boom");
}

TEST_F(ModRuntime, AThrowingPluginStopsTheRestAndClosesItsBracket) {
    apply({{"modrt.boom", plugin_boom}, {"modrt.second", plugin_second}});
    // The exception reaches the caller instead of being swallowed, and the plugins after the
    // throwing one are not run.
    EXPECT_THROW(mod_runtime_activate(), std::runtime_error);
    EXPECT_EQ(count("plugin:boom"), 1u);
    EXPECT_EQ(count("plugin:B"), 0u);
    EXPECT_EQ(gba::host_mixer_state().plugin_call_depth, 0u);

    // The failed activation does not block the next one.
    mod_catalog().applied.plugins.erase(mod_catalog().applied.plugins.begin());
    // Just modrt.second is left. If the failed run had left activation marked as in progress, this
    // call would do nothing and the count would stay at 0.
    mod_runtime_activate();
    EXPECT_EQ(count("plugin:B"), 1u);
}

// Logs before the nested call, so a nested activation that really ran would add a second entry.
void plugin_reenter() {
    g_log.push_back("plugin:reenter");
    gba_mod_activate();
}

TEST_F(ModRuntime, ActivatingFromACallbackDoesNothing) {
    apply({{"modrt.reenter", plugin_reenter}});
    gba_mod_activate();
    EXPECT_EQ(count("plugin:reenter"), 1u);
    // A second outer call must run the plugin again, which shows that the re-entry guard is
    // released once an activation ends.
    gba_mod_activate();
    EXPECT_EQ(count("plugin:reenter"), 2u);
}

TEST_F(ModRuntime, ViewWidthTakesZeroOrAPlayableWidth) {
    const struct {
        std::uint32_t width;
        int accepted;
    } cases[] = {{1, 0}, {239, 0}, {65536, 0}, {0xFFFFFFFFu, 0}, {0, 1}, {240, 1}, {65535, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // A value unlike any in the table, so a refused width can be seen to leave the former
        // request in place. Accepted are 0 and 240 to 65535.
        mod_catalog().view_width_request = 300;
        EXPECT_EQ(gba_mod_set_view_width(c.width), c.accepted);
        EXPECT_EQ(gba_mod_view_width(), c.accepted ? c.width : 300u);
    }
}

void plugin_wide() {
    EXPECT_EQ(gba_mod_set_view_width(424), 1);
    // Any nonzero value would do; 7 is used to show that the flag reads back as 1.
    EXPECT_EQ(gba_mod_set_widescreen(7), 1);
}

TEST_F(ModRuntime, ViewRequestsLastOnlyWhenACallbackMakesThem) {
    apply({});
    // Accepted outside a callback, but the next activation clears it. The request made by
    // plugin_wide survives because plugins run after that clearing.
    EXPECT_EQ(gba_mod_set_view_width(480), 1);
    EXPECT_EQ(gba_mod_set_widescreen(1), 1);
    mod_runtime_activate();
    EXPECT_EQ(gba_mod_view_width(), 0u);
    EXPECT_EQ(gba_mod_widescreen(), 0);

    apply({{"modrt.wide", plugin_wide}});
    mod_runtime_activate();
    EXPECT_EQ(gba_mod_view_width(), 424u);
    EXPECT_EQ(gba_mod_widescreen(), 1);
}

} // namespace
} // namespace halvane

// Activation: everything the previous activation installed is dropped, the
// reset hooks run, then each applied plugin's callback inside a host-mixer
// bracket (plugin audio streams open only inside one).
#include <cstddef>

#include "gba/host_mixer.hpp"
#include "mods/mod_plugin.hpp"

namespace halvane {
namespace {

bool g_activating = false;

// Cleared on every way out, exceptions included.
struct ActivationScope {
    ActivationScope() { g_activating = true; }
    ~ActivationScope() { g_activating = false; }
    ActivationScope(const ActivationScope&) = delete;
    ActivationScope& operator=(const ActivationScope&) = delete;
};

struct PluginCallBracket {
    PluginCallBracket() { gba::host_mixer_begin_plugin_call(); }
    ~PluginCallBracket() { gba::host_mixer_end_plugin_call(); }
    PluginCallBracket(const PluginCallBracket&) = delete;
    PluginCallBracket& operator=(const PluginCallBracket&) = delete;
};

} // namespace
} // namespace halvane

extern "C" void mod_runtime_activate(void) {
    using namespace halvane;
    ModCatalog& catalog = mod_catalog();
    // A callback that activates again would recurse without end.
    if (!catalog.loaded || g_activating)
        return;
    const ActivationScope scope;
    catalog.widescreen_request = false;
    catalog.view_width_request = 0;
    gba::ppu_clear_mod_hooks();
    gba_mod_disable_all_pc_hooks();
    gba::host_mixer_reset();
    // By index: a hook or callback that registers must not leave these loops
    // on a dangling element.
    const ModResetHookList& hooks = mod_reset_hooks();
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        if (hooks[i] != nullptr)
            hooks[i]();
    }
    const std::vector<ActivePlugin>& plugins = catalog.applied.plugins;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        const TrustedPluginFn callback = plugins[i].callback;
        if (callback == nullptr)
            continue;
        const PluginCallBracket bracket;
        callback();
    }
}

extern "C" void gba_mod_activate(void) {
    mod_runtime_activate();
}

extern "C" int gba_mod_set_widescreen(int flag) {
    halvane::mod_catalog().widescreen_request = flag != 0;
    return 1;
}

extern "C" int gba_mod_widescreen(void) {
    return halvane::mod_catalog().widescreen_request ? 1 : 0;
}

extern "C" int gba_mod_set_view_width(std::uint32_t width) {
    if (width != 0 && (width < 240 || width > 65535))
        return 0;
    halvane::mod_catalog().view_width_request = width;
    return 1;
}

extern "C" std::uint32_t gba_mod_view_width(void) {
    return halvane::mod_catalog().view_width_request;
}

// The trusted plugins and reset hooks, registered by static initialisers in
// any order: both lists are built on first use and live until process exit.
#include <algorithm>

#include "mods/mod_plugin.hpp"

namespace halvane {

TrustedPluginRegistry& trusted_plugin_registry() {
    static TrustedPluginRegistry registry;
    return registry;
}

ModResetHookList& mod_reset_hooks() {
    static ModResetHookList hooks;
    return hooks;
}

} // namespace halvane

extern "C" int gba_mod_register_trusted_plugin(const char* id, TrustedPluginFn fn) {
    if (id == nullptr || fn == nullptr || !halvane::mod_id_valid(id))
        return 0;
    // The first registration of an id stays; the resolver binds to it.
    const auto [it, inserted] = halvane::trusted_plugin_registry().try_emplace(id, fn);
    return inserted || it->second == fn ? 1 : 0;
}

extern "C" int gba_mod_register_reset_hook(ModResetHookFn fn) {
    if (fn == nullptr)
        return 0;
    halvane::ModResetHookList& hooks = halvane::mod_reset_hooks();
    if (std::find(hooks.begin(), hooks.end(), fn) == hooks.end())
        hooks.push_back(fn);
    return 1;
}

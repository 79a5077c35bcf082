// Every mod runtime case starts from an empty catalog, an empty guest-PC hook
// table, no picture hooks and an idle host mixer. The two registries cannot be
// emptied, so cases register plugins and hooks under names of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gba/host_mixer.hpp"
#include "mods/mod_plugin.hpp"

namespace halvane::test {

inline void reset_mod_runtime() {
    mod_catalog() = ModCatalog{};
    pc_hooks_reset_for_tests();
    gba::ppu_clear_mod_hooks();
    gba::host_mixer_reset_for_tests();
}

class ModRuntimeCase : public ::testing::Test {
protected:
    void SetUp() override { reset_mod_runtime(); }
    void TearDown() override { reset_mod_runtime(); }

    // A loaded catalog whose applied selection runs these plugins in order;
    // each is registered under its id first, as the resolver expects.
    static void apply(std::initializer_list<std::pair<const char*, TrustedPluginFn>> plugins) {
        ModCatalog& c = mod_catalog();
        c.loaded = true;
        for (const auto& [id, fn] : plugins) {
            EXPECT_EQ(gba_mod_register_trusted_plugin(id, fn), 1) << id;
            c.applied.plugins.push_back({id, "modrt-pkg", "feature", fn});
        }
    }
};

} // namespace halvane::test

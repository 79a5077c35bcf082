// The mod step of a run's start: a plugin that fails at activation refuses
// the launch with one line and exit code 1 instead of ending the process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mod_runtime_fixture.hpp"
#include "mods/mod_session.hpp"
#include "runtime/run/run_state.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

// Carries a message, so the text of what() is expected to appear after "plugin failed:" in the
// refusal line.
void throws_boom() {
    throw std::runtime_error("boom");
}
// An empty message is its own case: the expected line ends in "unknown error", not in a bare
// colon.
void throws_empty() {
    throw std::runtime_error("");
}
// An int is no std::exception, so there is no what() to read; the expected line is the same as for
// an empty message.
void throws_int() {
    throw 7;
}
// The plugin takes no arguments, so it counts its runs in a global, which SetUp puts back to zero
// for each test.
int g_wide_runs = 0;
void asks_widescreen() {
    ++g_wide_runs;
    gba_mod_set_widescreen(1);
}

class ModStep : public test::ModRuntimeCase {
protected:
    void SetUp() override {
        ModRuntimeCase::SetUp();
        g_wide_runs = 0;
    }

    // Sets the flag anew on every call, so one test can run the step with and without a loaded
    // catalog. No value means the launch goes on; a value is the exit code. err holds only the
    // output of the latest call.
    std::optional<int> run_step(bool mods_loaded) {
        run.mods_loaded = mods_loaded;
        ::testing::internal::CaptureStderr();
        const std::optional<int> r = run_start_up_mods(run, options);
        err = ::testing::internal::GetCapturedStderr();
        return r;
    }

    // A loaded catalog with one package whose default-enabled feature claims
    // these plugins, each registered under its id; the step applies it.
    void select(std::initializer_list<std::pair<const char*, TrustedPluginFn>> plugins) {
        ModCatalog& c = mod_catalog();
        c.loaded = true;
        c.mods_dir = dir.file("mods");
        c.game_id = "ZETH";
        c.rom_sha1 = std::string(40, '0');
        ModPackage& p = c.packages["modrt-pkg"]["1.0"];
        p.id = "modrt-pkg";
        p.version = "1.0";
        // Built from the same two fields as the catalog's own game, so the package always targets
        // the game being launched.
        p.targets = {{c.game_id, c.rom_sha1}};
        ModFeature f;
        f.id = "feature";
        f.default_enabled = true;
        for (const auto& [id, fn] : plugins) {
            gba_mod_register_trusted_plugin(id, fn);
            f.plugins.push_back(id);
        }
        p.features = {f};
    }

    test::TempDir dir;
    RunStart run;
    RunOptions options;
    std::string err;
};

TEST_F(ModStep, AFailingPluginRefusesTheLaunch) {
    const struct {
        const char* id;
        TrustedPluginFn fn;
        const char* line;
    } cases[] = {
        {"modrt.step-boom", throws_boom,
         "[halvane:runtime] cannot launch with selected mods: plugin failed: boom\n"},
        {"modrt.step-empty", throws_empty,
         "[halvane:runtime] cannot launch with selected mods: plugin failed: unknown error\n"},
        {"modrt.step-int", throws_int,
         "[halvane:runtime] cannot launch with selected mods: plugin failed: unknown error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // SetUp runs once for the whole test, so the loop itself clears the mod runtime before
        // each case registers its plugin.
        test::reset_mod_runtime();
        select({{c.id, c.fn}});
        EXPECT_EQ(run_step(true), std::optional<int>(1));
        EXPECT_EQ(err, c.line);
    }
}

TEST_F(ModStep, AppliedPluginsSteerTheView) {
    select({{"modrt.step-wide", asks_widescreen}});
    options.view_from_mods = 1;

    // The plugin is already selected here, so the count of 0 shows that mods_loaded alone holds
    // the step back. The second call then activates it exactly once.
    EXPECT_EQ(run_step(false), std::nullopt);
    EXPECT_EQ(g_wide_runs, 0) << "no catalog loaded, nothing activates";

    EXPECT_EQ(run_step(true), std::nullopt);
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_wide_runs, 1);
    EXPECT_EQ(run.config.resize_view, 1);
}

TEST_F(ModStep, AConflictIsNamedAfterTheRefusal) {
    // The feature claims the id but the function is null, which the step reports as a plugin the
    // executable does not provide.
    select({{"modrt.step-absent", nullptr}});
    EXPECT_EQ(run_step(true), std::optional<int>(1));
    EXPECT_EQ(err, "[halvane:runtime] cannot launch with selected mods: Resolve the highlighted "
                   "mod conflicts before Play.\n"
                   "[halvane:runtime] mod conflict: modrt-pkg/feature plugin:modrt.step-absent: "
                   "The executable does not provide this trusted plugin.\n");
}

} // namespace
} // namespace halvane

// The mod step of a run's start: a plugin that fails at activation refuses
// the launch with one line and exit code 1 instead of ending the process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mod_runtime_fixture.hpp"
#include "mods/mod_session.hpp"
#include "runtime/run/run_state.hpp"

namespace halvane {
namespace {

void throws_boom() {
    throw std::runtime_error("boom");
}
void throws_empty() {
    throw std::runtime_error("");
}
void throws_int() {
    throw 7;
}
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

    std::optional<int> run_step(bool mods_loaded) {
        run.mods_loaded = mods_loaded;
        ::testing::internal::CaptureStderr();
        const std::optional<int> r = run_start_up_mods(run, options);
        err = ::testing::internal::GetCapturedStderr();
        return r;
    }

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
        test::reset_mod_runtime();
        apply({{c.id, c.fn}});
        EXPECT_EQ(run_step(true), std::optional<int>(1));
        EXPECT_EQ(err, c.line);
    }
}

TEST_F(ModStep, AppliedPluginsSteerTheView) {
    apply({{"modrt.step-wide", asks_widescreen}});
    options.view_from_mods = 1;

    EXPECT_EQ(run_step(false), std::nullopt);
    EXPECT_EQ(g_wide_runs, 0) << "no catalog loaded, nothing activates";

    EXPECT_EQ(run_step(true), std::nullopt);
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_wide_runs, 1);
    EXPECT_EQ(run.config.resize_view, 1);
}

} // namespace
} // namespace halvane

// A GBA program and our BIOS, both translated ahead of time and linked in,
// run from the BIOS's reset vector on the whole runtime. Built once per
// program; run with HALVANE_STRICT_STATIC=1, so any PC the translation missed
// aborts the run. The same program then runs on the forced interpreter.
//
// HALVANE_AOT_PROGRAM names the image; HALVANE_AOT_RESULTS_BLOCK set means the
// program reports through the results block, otherwise it parks in a branch to
// itself with R12 = 0 on success.
#include <cstdio>

#include <gtest/gtest.h>

#include "support/bios_files.hpp"
#include "support/guest_runner.hpp"

namespace {

using halvane::test::RunConfig;
using halvane::test::RunMode;
using halvane::test::RunResult;
using halvane::test::RunStop;

RunConfig config(RunMode mode) {
    RunConfig c;
    c.mode = mode;
    c.start = halvane::test::RunStart::BiosReset;
    c.rom_path = HALVANE_AOT_PROGRAM;
#ifndef HALVANE_AOT_RESULTS_BLOCK
    c.stop_at_done = false;
    c.stop_at_self_branch = true;
#endif
    return c;
}

void expect_report(const RunResult& r) {
#ifdef HALVANE_AOT_RESULTS_BLOCK
    ASSERT_EQ(r.stop, RunStop::Done) << r.describe();
    EXPECT_GT(r.results.value[0], 10u) << "too few records: " << r.describe();
    EXPECT_EQ(r.results.value[1], 0u) << "cases failed (the interpreter's run lists them)";
#else
    ASSERT_EQ(r.stop, RunStop::SelfBranch) << r.describe();
    EXPECT_EQ(r.cpu.R[12], 0u) << "first failed test: " << r.describe();
#endif
}

TEST(TranslatedProgram, RunsFromResetToItsReportWithoutAMiss) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const RunResult r = halvane::test::run_guest(config(RunMode::Translated));
    expect_report(r);
    EXPECT_EQ(r.misses, 0u) << r.describe();
    EXPECT_EQ(r.interpreted, 0u) << "the bridge ran guest code: " << r.describe();
    std::printf("%s translated: %s\n", HALVANE_AOT_PROGRAM, r.describe().c_str());
}

TEST(TranslatedProgram, ForcedInterpreterReachesTheSameReport) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const RunResult t = halvane::test::run_guest(config(RunMode::Translated));
    const RunResult f = halvane::test::run_guest(config(RunMode::ForcedInterpreter));
    expect_report(f);
    EXPECT_EQ(t.stop, f.stop);
    EXPECT_EQ(t.cpu.R[12], f.cpu.R[12]);
#ifdef HALVANE_AOT_RESULTS_BLOCK
    ASSERT_EQ(t.results.value[0], f.results.value[0]) << "record counts differ";
    EXPECT_EQ(t.results.value[1], f.results.value[1]) << "failure counts differ";
#endif
    std::printf("%s forced:     %s\n", HALVANE_AOT_PROGRAM, f.describe().c_str());
}

} // namespace

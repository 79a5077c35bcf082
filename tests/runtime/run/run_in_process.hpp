// Runs run_game in this process with the given arguments (program path
// first), capturing what it prints.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/run/run_options.hpp"

namespace halvane::test {

struct InProcessRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline InProcessRun run_game_in_process(const std::vector<std::string>& args,
                                        const RunOptions& options) {
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // A developer's display would turn a run without mode options into a
    // windowed one.
    unsetenv("DISPLAY");
    InProcessRun r;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    r.exit_code = run_game(static_cast<int>(args.size()), argv.data(), options);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

} // namespace halvane::test

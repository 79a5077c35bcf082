// Clears the hooks the game's main body installed for the run on every way
// out of run_game, exceptions included.
#pragma once

namespace halvane {

class RunExitGuard {
public:
    RunExitGuard() = default;
    RunExitGuard(const RunExitGuard&) = delete;
    RunExitGuard& operator=(const RunExitGuard&) = delete;
    ~RunExitGuard();
};

} // namespace halvane

// The shell's input automation for one run: the key trace recorder
// (HALVANE_INPUT_RECORD), the trace replay (HALVANE_INPUT_REPLAY), the assist
// script (HALVANE_ASSIST_SCRIPT) and, headless, the demo keys
// (HALVANE_DEMO_INPUT, HALVANE_BOSS_STRATEGY). Internal to the run driver.
#pragma once

#include <vector>

#include "gba/io/io.hpp"
#include "runtime/run/assist_script.hpp"
#include "runtime/run/demo_input.hpp"
#include "runtime/run/input_record.hpp"
#include "runtime/run/input_replay.hpp"

namespace halvane {

struct LaunchConfig;

struct InputAutomation {
    InputRecorder recorder;
    InputReplay replay;
    std::vector<AssistEvent> assist;
    DemoInput demo;
};

// Record, replay and script from the environment, with their progress lines.
// False (the message printed) ends the run with 1.
bool set_up_input_automation(InputAutomation& input, const LaunchConfig& config);

// The demo keys: headless only and never beside a replay.
void set_up_demo_input(InputAutomation& input, const LaunchConfig& config);

// After each core step: the replay when one plays, else the demo keys.
inline void input_after_core_step(InputAutomation& input, gba::GbaIo& io, std::uint64_t frame) {
    if (input.replay.active)
        apply_input_replay(input.replay, io, frame);
    else if (input.demo.active)
        demo_input_step(input.demo, io, frame);
}

} // namespace halvane

/*
 * Reads the environment switches that record, replay or script a run's input and fills one
 * InputAutomation from them. set_up_demo_input() looks at the replay state, so it has to run after
 * set_up_input_automation().
 */
#include "runtime/run/input_automation.hpp"

#include <cstdlib>
#include <string>

#include "runtime/config/launch_config.hpp"
#include "runtime/run/run_state.hpp"

namespace halvane {
namespace {

// A path switch: set and not empty.
const char* env_path(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' ? v : nullptr;
}

} // namespace

// False means that a switch was set but could not be honoured, with the reason already logged.
// Earlier steps are not undone: a recorder opened here stays open when the assist script fails to
// parse.
bool set_up_input_automation(InputAutomation& input, const LaunchConfig& config) {
    const char* record = env_path("HALVANE_INPUT_RECORD");
    const char* replay = env_path("HALVANE_INPUT_REPLAY");
    // Checked before either file is opened, so a refused pair touches neither trace.
    if (record != nullptr && replay != nullptr) {
        runtime_error_line("HALVANE_INPUT_RECORD and HALVANE_INPUT_REPLAY are mutually exclusive");
        return false;
    }
    std::string error;
    if (record != nullptr) {
        if (!input.recorder.open(record, &error)) {
            runtime_error_line("%s", error.c_str());
            return false;
        }
        progress_line(config, "input_record=ENABLED path=\"%s\"\n", record);
    }
    if (replay != nullptr) {
        if (!load_input_trace(replay, input.replay, &error)) {
            runtime_error_line("%s", error.c_str());
            return false;
        }
        progress_line(config, "input_replay=ENABLED path=\"%s\" events=%zu\n", replay,
                      input.replay.events.size());
    } else {
        progress_line(config, "input_replay=DISABLED\n");
    }
    if (const char* script = std::getenv("HALVANE_ASSIST_SCRIPT"); script != nullptr) {
        if (!parse_assist_script(script, input.assist, &error)) {
            runtime_error_line("%s", error.c_str());
            return false;
        }
        progress_line(config, "assist_script=ENABLED events=%zu\n", input.assist.size());
    }
    return true;
}

void set_up_demo_input(InputAutomation& input, const LaunchConfig& config) {
    DemoInput& demo = input.demo;
    const char* strategy = env_path("HALVANE_BOSS_STRATEGY");
    // Chosen even when the demo stays off; an unset or empty name falls back to golem_attempt.
    demo.strategy = boss_strategy_from_name(strategy != nullptr ? strategy : "golem_attempt");
    const char* mode = env_path("HALVANE_DEMO_INPUT");
    // The pattern gives way to a window and to a replay, so it does not compete with them for the
    // host keys.
    if (mode == nullptr || config.window != 0 || input.replay.active)
        return;
    demo.active = true;
    demo.mode = demo_mode_from_name(mode);
}

} // namespace halvane

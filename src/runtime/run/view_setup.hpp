// The view a run starts with: the resize-driven flag, the view mode and its
// adaptive width, and the width and side margins of the picture, decided from
// the settings, the game's limits, the environment and the mods. Pure: the
// run driver prints the messages (under the quiet rule) and sets the margins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/config/launch_config.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/settings/user_settings.hpp"

namespace halvane {

struct ViewInputs {
    const LaunchConfig* config = nullptr;
    const RunOptions* options = nullptr;
    const UserSettings* settings = nullptr;
    const char* env_view_width = nullptr; // HALVANE_VIEW_WIDTH, null when unset
    const char* env_widescreen = nullptr; // HALVANE_WIDESCREEN, null when unset
    bool ws_wip = false;                  // HALVANE_WS_WIP
    // What the mods ask for; read only when the mods govern the view.
    int mods_widescreen = 0;
    int mods_view_width = 0;
};

struct RunMessage {
    bool always; // printed even when quiet
    std::string text;
};

struct ViewDecision {
    bool density = false;
    bool resize_driven = false;
    std::int32_t view_mode = 0;
    std::int32_t adaptive_width = 285;
    std::int32_t request = 240;
    std::uint32_t width = 240;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::vector<RunMessage> messages; // standard error, in order
};

ViewDecision decide_view(const ViewInputs& in);

// The BIOS boot of a run.
struct IntroDecision {
    bool skip = false;
    bool reset_registers = false; // skip, and no state is loaded
    bool print_line = false;      // "bios_boot=" unless quiet; not with a state to load
    std::string line;
};

// skip_intro: -1 unset, 0 or 1.
IntroDecision decide_intro(std::int32_t skip_intro, bool hle, bool keep_intro, bool load_state);

} // namespace halvane

// The resize-driven view: the logical view size chosen from the window (or a
// view mode the player picked), applied to the window's surface, the picture
// chip's margins, the published margins and the game's hooks together; and
// the touch model's layout for a view without a window. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

struct HostWindow;
struct LaunchConfig;
struct RunOptions;
struct ViewModeState;

// The run driver's variables the update works on; none may be null unless noted.
struct ResizeView {
    ViewModeState* request = nullptr; // view_mode and the pending mark (changed)
    HostWindow* window = nullptr;
    const RunOptions* options = nullptr;
    const std::int32_t* fixed_width = nullptr; // the width asked for the fixed view
    bool* adaptive = nullptr;                  // the view follows the window
    bool density = false;                      // the physical-size rule
    LaunchConfig* config = nullptr;
    gba::GbaPpu* ppu = nullptr;
    const gba::GbaBus* bus = nullptr;
    std::vector<std::uint8_t>* frame = nullptr; // the shown frame, resized with the view
    bool touch_has_window = false;              // the touch model reads the window instead
    bool margins_notified = false;
};

// True when the geometry changed (the frame must be rendered again); false when
// nothing changed or a step failed (the next frame tries again).
bool update_view_geometry(ResizeView& v);

} // namespace halvane

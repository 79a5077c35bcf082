// The windowed run's once-per-frame housekeeping: rewind capture, the
// window's input and the pause menu, the observe server's savestates and guest calls,
// the assist script, keypad, tilt and the input trace, background and
// terminate events, the solar override, fast-forward, the hotkeys, the
// savestate slots and rewind. Everything it does to the window goes through
// the host-window facade. Internal to the run driver; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

class WindowBackend;
struct BatterySaveFlush;
struct FramePacer;
struct HostWindow;
struct InputAutomation;
struct LaunchConfig;
struct MenuModel;
struct ObserverRequestSlot;
struct RunOptions;

struct RewindEntry {
    std::uint64_t frame = 0;         // the picture chip's frame count at capture
    std::vector<std::uint8_t> bytes; // a savestate container
};

// Oldest entry first; at most `capacity` entries, 0 = rewind off.
struct RewindRing {
    std::deque<RewindEntry> entries;
    std::size_t capacity = 0;
    std::uint64_t interval = 1; // frames between captures
    std::uint64_t next_capture = 0;
};

// ceil(seconds x 60 / interval) + 1 entries, none for 0 seconds; an interval
// of 0 counts as 1.
RewindRing make_rewind_ring(std::uint8_t seconds, std::uint8_t interval);

struct HostFrameService {
    // The run driver's variables; none may be null unless noted.
    LaunchConfig* config = nullptr;
    const RunOptions* options = nullptr;
    HostWindow* window = nullptr;
    MenuModel* menu = nullptr;
    WindowBackend* menu_backend = nullptr; // the pause menu's backend
    gba::GbaBus* bus = nullptr;
    gba::GbaPpu* ppu = nullptr;
    FramePacer* pacer = nullptr; // null: no pacer runs
    BatterySaveFlush* flush = nullptr;
    InputAutomation* input = nullptr;
    ObserverRequestSlot* observe = nullptr;   // null: no observe mode
    std::uint64_t* presented_frame = nullptr; // the present callback's marker
    bool* stop = nullptr;
    bool* terminated_with_suspend = nullptr; // shutdown then keeps the marker
    float gyro_factor = 1.0f;
    bool menu_available = false;

    // Kept here, read by the loop and the present callback.
    bool prev_pointer_down = false;
    std::uint64_t host_loop_marker = 0; // the windowed loop's last handled frame
    bool interp_have_previous = false;
    std::uint64_t assist_pump = 0;
    std::size_t assist_cursor = 0;
    bool assist_fast = false;
    std::int32_t fast_forward_multiplier = 4; // 2..10
    bool fast_forward_active = false;
    bool paused = false;
    RewindRing rewind;
};

// One pass; nothing at all unless the configuration's window flag is set.
void host_frame_service(HostFrameService& s);

} // namespace halvane

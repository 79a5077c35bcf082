// The windowed present-in-place callback: at each new VBlank the frame is
// rendered or copied at view size and shown, its sound handed to the window,
// the host frame service run, the frame counted and paced, and with frame
// interpolation on an intermediate frame prepared. The windowed loop uses the
// same step for frames the guest did not present in place. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

struct FrameDumps;
struct FramePacer;
struct HostWindow;
struct InputReplay;
struct LaunchConfig;
struct ResizeView;

// One handled VBlank's phase timings, in microseconds.
struct PresentPhaseRecord {
    std::uint64_t frame = 0;
    std::uint32_t guest_us = 0, render_us = 0, present_us = 0, audio_us = 0, pump_us = 0,
                  pacer_us = 0, compile_us = 0;
};

// Off unless enabled; when on, `entries` holds kFramePhaseEntries records.
struct PresentPhaseRing {
    static constexpr std::size_t kFramePhaseEntries = 16384;
    bool enabled = false;
    std::vector<PresentPhaseRecord> entries;
    std::uint64_t count = 0;
    std::uint64_t last_end_ns = 0;     // t5 of the previous record; 0 before the first
    std::uint64_t last_compile_ns = 0; // the compile time read at the previous record

    // t = {t0, t1, t2, t3, t4, t5}; compile_ns: the self-heal compile time now.
    void record(std::uint64_t frame, const std::array<std::uint64_t, 6>& t,
                std::uint64_t compile_ns);
};

// Motion-compensated intermediate frames: the scroll registers and the frame
// of the previous VBlank, and the frame moved by half the motion.
struct InterpolationState {
    std::array<std::uint8_t, 16> previous_scroll{};
    std::vector<std::uint8_t> previous;
    std::vector<std::uint8_t> shifted;
    bool have_shifted = false;
};

// The run driver's variables the callback works on; none may be null unless noted.
struct PresentContext {
    gba::GbaPpu* ppu = nullptr;
    gba::GbaBus* bus = nullptr;
    std::uint64_t* presented = nullptr; // the frame count last handled
    PresentPhaseRing* phases = nullptr;
    const bool* fast_forward = nullptr;
    const std::int32_t* fast_forward_multiplier = nullptr;
    bool* interp_have_previous = nullptr; // the service clears it after a load
    ResizeView* view = nullptr;
    std::vector<std::uint8_t>* frame = nullptr; // the view frame
    HostWindow* window = nullptr;
    FrameDumps* dumps = nullptr;
    std::int32_t* frames_presented = nullptr;
    const LaunchConfig* config = nullptr;
    bool* stop = nullptr;
    FramePacer* pacer = nullptr; // null: no pacing
    InputReplay* replay = nullptr;
    std::function<void()> frame_service;
    InterpolationState interp;
};

// The callback; answers the stop flag. `from_loop`: the windowed loop's own
// frame path (no replay step, no interpolation; the loop does the first).
bool present_frame_callback(PresentContext& c, bool from_loop = false);

// The chip's sound, in 2,048-sample batches until it is empty: mixed with the
// plugin sound and handed to the window, or dropped while `drop` is set.
void push_frame_audio(gba::GbaBus& bus, HostWindow& window, bool drop);

// Frame interpolation's motion estimate from two sets of scroll registers
// (BG0HOFS..BG3VOFS): false when no background moved or two moved apart.
bool estimate_scroll_motion(const std::array<std::uint8_t, 16>& previous,
                            const std::array<std::uint8_t, 16>& current, int* dx, int* dy);

// Whether two frames of `size` bytes differ on average by at least 1.0 a
// channel, sampled at every fourth column and row.
bool frames_differ(const std::uint8_t* a, const std::uint8_t* b, int width, int height);

// `src` moved by (sx, sy) half pixels into `dst`; both width x height x 3 bytes.
void rgb24_half_shift(const std::uint8_t* src, std::uint8_t* dst, int width, int height, int sx,
                      int sy);

} // namespace halvane

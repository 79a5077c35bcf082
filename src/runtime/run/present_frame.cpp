/*
 * Handles each new VBlank once, from picture to pacing, and answers whether the run should stop.
 * The picture chip's frame count, set against the last handled one, decides whether there is work.
 * Fast forward may skip the picture and the wait, but the sound is still drained and the frame
 * service still runs. With interpolation on, the pacing step compares scroll registers and picture
 * with those kept from the previous call and builds a second picture for the wait to show.
 */
#include "runtime/run/present_frame.hpp"

#include <cstdlib>
#include <cstring>

#include "gba/bus/bus.hpp"
#include "gba/host_mixer.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/clock.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/frame_dump.hpp"
#include "runtime/run/input_replay.hpp"
#include "runtime/run/view_geometry.hpp"
#include "runtime/window/frame_pacer.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {
namespace {

constexpr std::size_t kAudioBatch = 2048;
constexpr std::size_t kScrollOffset = 0x10;

std::uint64_t phase_now(bool timed) {
    return timed ? platform::default_clock().now_ns() : 0;
}

std::array<std::uint8_t, 16> scroll_registers(const gba::GbaBus& bus) {
    std::array<std::uint8_t, 16> r;
    std::memcpy(r.data(), bus.io.regs + kScrollOffset, r.size());
    return r;
}

// The register is little-endian and 9 bits wide: bytes 0x34 0x01 give 0x134, or 308.
std::int32_t scroll_at(const std::array<std::uint8_t, 16>& r, int index) {
    return (r[2 * index] | r[2 * index + 1] << 8) & 0x1FF;
}

// Takes the short way round the 512-pixel scroll range: from 510 to 2 the raw difference is -508,
// which becomes 4.
std::int32_t wrapped(std::int32_t d) {
    if (d > 256)
        return d - 512;
    if (d < -256)
        return d + 512;
    return d;
}

// Prepares the intermediate frame from this frame's motion, then paces with
// a tick that shows the frame first and the shifted one after it.
void interpolate_and_wait(PresentContext& c, std::uint64_t missed) {
    InterpolationState& s = c.interp;
    std::vector<std::uint8_t>& frame = *c.frame;
    const std::array<std::uint8_t, 16> current = scroll_registers(*c.bus);
    s.have_shifted = false;
    // After a missed VBlank the kept scroll values are more than one frame old, and the difference
    // would not be one frame's motion.
    const bool estimate = *c.interp_have_previous && missed <= 1;
    int dx = 0;
    int dy = 0;
    const bool moved = estimate && estimate_scroll_motion(s.previous_scroll, current, &dx, &dy);
    s.previous_scroll = current;
    *c.interp_have_previous = true;
    const gba::GbaPpu& ppu = *c.ppu;
    const int w = static_cast<int>(ppu.frame_width());
    const int h = static_cast<int>(ppu.frame_height());
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    if (moved && frame.size() == bytes && bytes != 0 && !s.previous.empty()) {
        const bool same_size = s.previous.size() == frame.size();
        // Pictures of different sizes cannot be compared pixel by pixel, so a new size counts as a
        // change.
        if (!same_size || frames_differ(frame.data(), s.previous.data(), w, h)) {
            s.shifted.resize(frame.size());
            rgb24_half_shift(frame.data(), s.shifted.data(), w, h, -dx, -dy);
            // Pixels that kept their colour since the last picture go back unshifted, so a fixed
            // status bar does not move with the background.
            if (same_size)
                for (std::size_t i = 0; i < bytes; i += 3)
                    if (std::memcmp(&frame[i], &s.previous[i], 3) == 0)
                        std::memcpy(&s.shifted[i], &frame[i], 3);
            s.have_shifted = true;
        }
    }
    s.previous = frame;
    std::uint64_t calls = 0;
    HostWindow& window = *c.window;
    c.pacer->wait(missed, [&](std::int64_t deadline) {
        const std::uint8_t* shown = calls != 0 && s.have_shifted ? s.shifted.data() : frame.data();
        ++calls;
        host_window_present_interpolated(window, shown, deadline);
        platform::default_clock().yield();
    });
}

} // namespace

void push_frame_audio(gba::GbaBus& bus, HostWindow& window, bool drop) {
    std::int16_t samples[kAudioBatch];
    const std::uint32_t rate = bus.apu.output_rate();
    for (;;) {
        const std::size_t n = bus.apu.pop_samples(samples, kAudioBatch);
        if (n == 0)
            return;
        // Popping goes on while dropping, so the chip's queue is emptied either way.
        if (drop)
            continue;
        gba::host_mixer_mix(samples, n, rate);
        host_window_push_audio(window, samples, n, rate);
    }
}

bool present_frame_callback(PresentContext& c, bool from_loop) {
    gba::GbaPpu& ppu = *c.ppu;
    const std::uint64_t d = ppu.frame_count;
    // A repeated call within one VBlank only answers the flag, so no frame is shown, counted or
    // paced twice.
    if (d == *c.presented)
        return *c.stop;
    const bool timed = c.phases != nullptr && c.phases->enabled();
    std::array<std::uint64_t, 6> t{};
    t[0] = phase_now(timed);
    const bool fast = *c.fast_forward;
    const std::int32_t multiplier = *c.fast_forward_multiplier;
    // With a multiplier of 4, frames 4, 8, 12 and so on are shown; zero or less skips none.
    const bool skipped = fast && multiplier > 0 && d % static_cast<std::uint64_t>(multiplier) != 0;
    if (skipped) {
        t[1] = t[2] = phase_now(timed);
        // The loop's dump of a skipped frame shows what the window still shows.
        if (from_loop && c.frame->size() == ppu.frame_bytes() &&
            frame_dump_picture(*c.dumps, d, c.frame->data(), ppu.frame_width(), ppu.frame_height()))
            *c.stop = true;
    } else {
        const bool changed = update_view_geometry(*c.view);
        take_view_picture(ppu, *c.bus, *c.frame, changed || ppu.frame_ready != 1);
        t[1] = phase_now(timed);
        host_window_present(*c.window, c.frame->data(), static_cast<int>(ppu.frame_width()),
                            static_cast<int>(ppu.frame_height()), true);
        t[2] = phase_now(timed);
        if (frame_dump_picture(*c.dumps, d, c.frame->data(), ppu.frame_width(), ppu.frame_height()))
            *c.stop = true;
    }
    push_frame_audio(*c.bus, *c.window, fast);
    t[3] = phase_now(timed);
    if (c.frame_service)
        c.frame_service();
    if (!from_loop && c.replay != nullptr && c.replay->active)
        apply_input_replay(*c.replay, c.bus->io, ppu.frame_count);
    t[4] = phase_now(timed);
    // Going from frame 100 to 103 gives 3, which also rules out a motion estimate for this frame.
    const std::uint64_t missed = d - *c.presented;
    *c.presented = d;
    if (!skipped) {
        ++*c.frames_presented;
        // Only shown frames count towards the limit. A negative limit means none, and 0 stops
        // after the first.
        if (c.config->frames >= 0 && *c.frames_presented >= c.config->frames)
            *c.stop = true;
        if (c.pacer != nullptr) {
            // The other branch clears the previous-frame flag, so that interpolation, once
            // resumed, does not measure motion against stale scroll values.
            if (!from_loop && host_window_frame_interp(*c.window) && !fast) {
                interpolate_and_wait(c, missed);
            } else {
                *c.interp_have_previous = false;
                c.pacer->wait(missed);
            }
        }
    }
    if (timed) {
        t[5] = phase_now(timed);
        c.phases->record(d, t[0], t[1], t[2], t[3], t[4], t[5]);
    }
    return *c.stop;
}

// A background that stood still has no say; those that moved must agree on both axes. Moves of (2,
// 0), (0, 0) and (2, 0) give (2, 0). Moves of (2, 0) and (1, 0) give false with `dx` and `dy`
// already written, so the answer must be checked before they are used.
bool estimate_scroll_motion(const std::array<std::uint8_t, 16>& previous,
                            const std::array<std::uint8_t, 16>& current, int* dx, int* dy) {
    bool found = false;
    for (int bg = 0; bg < 4; ++bg) {
        const int x = wrapped(scroll_at(current, 2 * bg) - scroll_at(previous, 2 * bg));
        const int y = wrapped(scroll_at(current, 2 * bg + 1) - scroll_at(previous, 2 * bg + 1));
        if (x == 0 && y == 0)
            continue;
        if (!found) {
            *dx = x;
            *dy = y;
            found = true;
        } else if (x != *dx || y != *dy) {
            return false;
        }
    }
    return found;
}

// At 240 x 160 this takes 60 x 40 = 2,400 samples, or 7,200 channel values, so the differences
// must add up to at least 7,200. An empty picture gives false.
bool frames_differ(const std::uint8_t* a, const std::uint8_t* b, int width, int height) {
    std::uint64_t sum = 0;
    std::uint64_t samples = 0;
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4) {
            const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            for (int k = 0; k < 3; ++k)
                sum += static_cast<std::uint64_t>(std::abs(int{a[i + k]} - int{b[i + k]}));
            ++samples;
        }
    return samples != 0 && static_cast<double>(sum) / static_cast<double>(samples * 3) >= 1.0;
}

namespace {

// A position in half pixels split into a whole part and a half flag.
void split_position(int half_pixels, int last, int* whole, int* half) {
    // Without this case -1 would split into 0 and a half, a position on the wrong side of the
    // edge.
    if (half_pixels < 0) {
        *whole = 0;
        *half = 0;
        return;
    }
    *whole = half_pixels / 2;
    *half = half_pixels & 1;
    // Dropping the half at the edge keeps the caller's second read inside the picture: with `last`
    // 239, 477 blends pixels 238 and 239, while 479 reads 239 alone.
    if (*whole >= last) {
        *whole = last;
        *half = 0;
    }
}

} // namespace

// The buffers must not overlap, since later pixels may still read source pixels at places already
// written.
void rgb24_half_shift(const std::uint8_t* src, std::uint8_t* dst, int width, int height, int sx,
                      int sy) {
    if (width <= 0 || height <= 0)
        return;
    const std::size_t stride = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        int a = 0;
        int g = 0;
        split_position(2 * y + sy, height - 1, &a, &g);
        const std::uint8_t* row_a = src + std::size_t(a) * stride;
        const std::uint8_t* row_b = g != 0 ? row_a + stride : row_a;
        std::uint8_t* out = dst + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            int col = 0;
            int t = 0;
            split_position(2 * x + sx, width - 1, &col, &t);
            const std::size_t c0 = std::size_t(col) * 3;
            const std::size_t c1 = t != 0 ? c0 + 3 : c0;
            for (int k = 0; k < 3; ++k) {
                // The four weights add up to 4, and the added 2 rounds. Without half steps a value
                // comes back unchanged; with one, 10 and 13 give (20 + 26 + 2) / 4 = 12.
                const int v = row_a[c0 + k] * (2 - g) * (2 - t) + row_a[c1 + k] * t * (2 - g) +
                              row_b[c0 + k] * g * (2 - t) + row_b[c1 + k] * t * g + 2;
                out[std::size_t(x) * 3 + k] = static_cast<std::uint8_t>(v / 4);
            }
        }
    }
}

} // namespace halvane

/*
 * Drives touch input once per emulated frame. The hook pumps the touch state, shows the result to
 * the game's handler as a flat record, sets the keys it answers as automation keys and stores a
 * key sample. The layout it passes on comes from the touch state, which touch_set_view_geometry
 * can fill from the PPU's frame size.
 */
#include "gba/io/io.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/touch/touch_clock.hpp"
#include "remote/touch/touch_pump.hpp"

namespace halvane {

namespace {

// The record borrows the arrays of `data` through raw pointers, so `data` must stay alive and
// unchanged until the handler returns.
TouchFrameInput frame_input(const TouchFrame& data, const TouchLayout& l, std::uint64_t frame,
                            std::uint16_t host, const gba::GbaPpu& ppu, bool pad_visible) {
    TouchFrameInput in{};
    in.frame = frame;
    in.t_ms = data.t_ms;
    in.host_keys = host;
    in.view_w = l.view_w;
    in.view_h = l.view_h;
    in.margins[0] = ppu.margin_left;
    in.margins[1] = ppu.margin_right;
    in.margins[2] = ppu.margin_top;
    in.margins[3] = ppu.margin_bottom;
    in.drawable_w = l.drawable_w;
    in.drawable_h = l.drawable_h;
    in.layout_x = l.layout_x;
    in.layout_y = l.layout_y;
    in.layout_w = l.layout_w;
    in.layout_h = l.layout_h;
    in.scale = l.scale;
    in.px_per_mm = l.px_per_mm;
    // Scales the density from layout to view pixels: a 240-pixel view across 960 layout pixels at
    // 16 per mm gives 4. Without a layout width, a quarter stands for the usual four-times scale.
    in.view_px_per_mm = l.layout_w >= 1 ? static_cast<float>(l.view_w) * l.px_per_mm /
                                              static_cast<float>(l.layout_w)
                                        : l.px_per_mm * 0.25f;
    for (int i = 0; i < 4; ++i)
        in.insets[i] = l.insets[static_cast<std::size_t>(i)];
    in.pad_visible = pad_visible;
    in.events = data.events.data();
    in.event_count = data.events.size();
    in.gestures = data.gestures.data();
    in.gesture_count = data.gestures.size();
    in.pointers = data.pointers.data();
    in.pointer_count = data.pointers.size();
    return in;
}

} // namespace

void touch_overlay_frame(const TouchOverlayHook& hook) {
    TouchState& touch = TouchState::instance();
    const std::uint32_t now = touch_clock_ms();
    const std::uint64_t frame = hook.ppu->frame_count;
    // The pump runs even when no handler will be called, so scripts still advance and the frame's
    // lists are emptied.
    const TouchFrame data = touch_frame_pump(touch, frame, now);
    gba::GbaIo& io = *hook.io;
    const std::uint16_t host = io.host_keys;
    std::uint16_t synth = kTouchNoKeys;
    // A replayed input trace already holds the keys the handler gave.
    if (!hook.input_replay && hook.handler != nullptr) {
        const bool pad = hook.pad_visible ? hook.pad_visible() : false;
        const TouchFrameInput in = frame_input(data, touch.layout(), frame, host, *hook.ppu, pad);
        synth = hook.handler(&in) & kTouchNoKeys;
    }
    io.set_automation_keys(synth);
    touch.push_key_sample(KeySynthSample{
        frame, host, synth,
        static_cast<std::uint16_t>(io.host_keys & io.automation_keys & kTouchNoKeys)});
}

void touch_set_view_geometry(const gba::GbaPpu& ppu) {
    const auto w = static_cast<std::int32_t>(ppu.frame_width());
    const auto h = static_cast<std::int32_t>(ppu.frame_height());
    TouchLayout l;
    l.drawable_w = 4 * w;
    l.drawable_h = 4 * h;
    l.layout_x = 0;
    l.layout_y = 0;
    l.layout_w = 4 * w;
    l.layout_h = 4 * h;
    l.scale = 4;
    l.view_w = w;
    l.view_h = h;
    l.margins = {ppu.margin_left, ppu.margin_right, ppu.margin_top, ppu.margin_bottom};
    l.px_per_mm = 16.0f;
    l.insets = {};
    TouchState::instance().set_layout(l);
}

} // namespace halvane

// An overlay that records what is drawn on it, with the size, density, insets
// and clock a test sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/overlay/host_overlay.hpp"

namespace zeth::test {

// Filled by position in the draw methods below, with zero or an empty string where a field does
// not apply. Several neighbours are floats, so a changed field order could still compile and put
// values in the wrong place.
struct OverlayCall {
    std::string what; // "fill", "stroke" or "text"
    float x, y, w, h; // text: w is the size, h unused
    float radius;
    float thickness;
    std::uint32_t colour;
    // Owns a copy of the characters, so a record outlives the buffer passed to draw_text.
    std::string text;
    std::uint8_t align;
    bool screen_space;
};

// A test sets the public fields between draws and reads calls afterwards. Calls pile up until the
// test clears them; assigning a fresh object restores the defaults as well.
class FakeOverlay : public halvane::HostOverlay {
public:
    std::int32_t width = 1200;
    std::int32_t height = 800;
    // Pixels per millimetre, so by default 5.5 mm comes to 55 pixels.
    float mm = 10.0f;
    halvane::HostInsets insets{};
    std::uint32_t now = 1000;
    bool shapes = true;
    std::vector<OverlayCall> calls;

    std::int32_t screen_width() const override { return width; }
    std::int32_t screen_height() const override { return height; }
    halvane::HostViewRect view_rect() const override { return {}; }
    std::int32_t logical_width() const override { return 240; }
    std::int32_t logical_height() const override { return 160; }
    float px_per_mm() const override { return mm; }
    halvane::HostInsets safe_insets() const override { return insets; }
    std::uint32_t time_ms() const override { return now; }
    // Passes coordinates through unchanged whatever the space, and either output pointer may be
    // null.
    void to_screen(float x, float y, bool, float* ox, float* oy) const override {
        if (ox)
            *ox = x;
        if (oy)
            *oy = y;
    }
    // Lines and polylines leave no record, nor do the circles, rings and arcs below, so a count of
    // calls covers only fills, strokes and texts.
    void draw_line(float, float, float, float, float, std::uint32_t, bool) override {}
    void draw_polyline(const float*, std::size_t, float, std::uint32_t, bool) override {}
    void fill_rect(float x, float y, float w, float h, float radius, std::uint32_t colour,
                   bool screen_space) override {
        calls.push_back({"fill", x, y, w, h, radius, 0, colour, "", 0, screen_space});
    }
    void stroke_rect(float x, float y, float w, float h, float radius, float thickness,
                     std::uint32_t colour, bool screen_space) override {
        calls.push_back({"stroke", x, y, w, h, radius, thickness, colour, "", 0, screen_space});
    }
    void fill_circle(float, float, float, std::uint32_t, bool) override {}
    void draw_ring(float, float, float, float, std::uint32_t, bool) override {}
    void draw_arc(float, float, float, float, float, float, std::uint32_t, bool) override {}
    bool supports_shapes() const override { return shapes; }
    void draw_text(float x, float y, float size, std::uint32_t colour, const char* text,
                   std::uint8_t align, bool screen_space) override {
        // The text size goes into the place of w; h, radius and thickness stay zero.
        calls.push_back({"text", x, y, size, 0, 0, 0, colour, text, align, screen_space});
    }
    // Text has no width here, so a layout that depends on measured text cannot be checked with
    // this overlay.
    float measure_text(const char*, float, bool) override { return 0.0f; }
};

} // namespace zeth::test

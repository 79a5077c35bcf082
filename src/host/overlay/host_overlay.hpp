// The surface that whatever draws over the game picture (the game's overlay
// callback, the menu engines) is handed for one draw. Colours are 32-bit with
// red in the lowest byte, then green, blue and alpha. Every primitive takes a
// final `screen_space` flag: true, window pixels; false, the game surface's
// logical units, mapped onto the view rectangle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvane {

// The game picture's rectangle in window pixels; `integer_scale` is the whole
// factor between picture and surface when there is one, else 0.
struct HostViewRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::int32_t integer_scale = 0;
};

struct HostInsets {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A pointer over the window as the menu sees it, in window pixels.
struct MenuPointer {
    float x = 0.0f, y = 0.0f;
    std::uint8_t down = 0;
    std::uint8_t pressed = 0; // down now and not at the previous frame
    std::uint8_t was_down = 0;
    std::uint8_t valid = 0; // a pointer exists
};

enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

class HostOverlay {
public:
    virtual ~HostOverlay() = default;
    virtual std::int32_t screen_width() const = 0;
    virtual std::int32_t screen_height() const = 0;
    virtual HostViewRect view_rect() const = 0;
    virtual std::int32_t logical_width() const = 0;
    virtual std::int32_t logical_height() const = 0;
    virtual float px_per_mm() const = 0;
    virtual HostInsets safe_insets() const = 0;
    virtual std::uint32_t time_ms() const = 0; // the clock at draw time
    // Either out pointer may be null.
    virtual void to_screen(float x, float y, bool screen_space, float* out_x,
                           float* out_y) const = 0;
    // Thicknesses are never scaled.
    virtual void draw_line(float x0, float y0, float x1, float y1, float thickness,
                           std::uint32_t colour, bool screen_space) = 0;
    // `points` holds `count` x, y pairs; nothing below two points.
    virtual void draw_polyline(const float* points, std::size_t count, float thickness,
                               std::uint32_t colour, bool screen_space) = 0;
    // Circular corners when radius > 0.5.
    virtual void fill_rect(float x, float y, float w, float h, float radius, std::uint32_t colour,
                           bool screen_space) = 0;
    virtual void stroke_rect(float x, float y, float w, float h, float radius, float thickness,
                             std::uint32_t colour, bool screen_space) = 0;
    virtual void fill_circle(float x, float y, float radius, std::uint32_t colour,
                             bool screen_space) = 0;
    virtual void draw_ring(float x, float y, float radius, float thickness, std::uint32_t colour,
                           bool screen_space) = 0;
    // `start` and `end` are fractions of a turn, 0 at the top, clockwise.
    virtual void draw_arc(float x, float y, float radius, float thickness, float start, float end,
                          std::uint32_t colour, bool screen_space) = 0;
    virtual bool supports_shapes() const = 0;
    // One line anchored at x, y by `align` (0 left, 1 centre, 2 right).
    virtual void draw_text(float x, float y, float size, std::uint32_t colour, const char* text,
                           std::uint8_t align, bool screen_space) = 0;
    // The width in window pixels.
    virtual float measure_text(const char* text, float size, bool screen_space) = 0;
};

// (r, g, b, a) as an overlay colour.
constexpr std::uint32_t overlay_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     std::uint8_t a) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 |
           std::uint32_t(a) << 24;
}

} // namespace halvane

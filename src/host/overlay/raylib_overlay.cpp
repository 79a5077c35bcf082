/*
 * Turns the overlay's drawing calls into raylib calls made through `api_`. Positions are mapped by
 * point() and sizes by length(), which pass screen pixels through and scale logical units onto the
 * view rectangle. Line thickness skips that mapping and stays in screen pixels. No call changes
 * the overlay's members, so a shape depends only on its arguments and the constructor's values.
 */
#include "host/overlay/raylib_overlay.hpp"

#include <algorithm>
#include <cmath>

namespace halvane {
namespace {

constexpr int kRectSegments = 8;
constexpr int kRingSegments = 32;
constexpr int kArcSegments = 24;

// The lowest byte is red and the highest alpha: 0xFF0000FF is opaque red, 0x80FF0000
// half-transparent blue.
Color to_color(std::uint32_t c) {
    return Color{static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                 static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
}

// raylib wants roundness as a share of half the shorter side: radius 4 on a 40 by 16 rectangle
// gives 4 / 8 = 0.5, and a larger radius stops at 1.
float corner_factor(const Rectangle& r, float radius) {
    return std::clamp(radius / (0.5f * std::min(r.width, r.height)), 0.0f, 1.0f);
}

// At least 1, so text scaled down to 0.3 is still drawn at size 1.
int font_size(float size) {
    return std::max(1, int(std::lround(size)));
}

} // namespace

// Keeps point() from dividing by a zero logical size.
bool RaylibOverlay::mapping_valid() const {
    return view_.w > 0 && view_.h > 0 && logical_w_ > 0 && logical_h_ > 0;
}

// With logical width 240 and a view 480 wide starting at x = 10, logical x = 120 lands at 480 *
// 120 / 240 + 10 = 250.
Vector2 RaylibOverlay::point(float x, float y, bool screen_space) const {
    if (screen_space)
        return {x, y};
    if (!mapping_valid())
        return {0.0f, 0.0f};
    return {float(view_.w) * x / float(logical_w_) + float(view_.x),
            float(view_.h) * y / float(logical_h_) + float(view_.y)};
}

// The horizontal ratio alone scales widths, heights and radii, which keeps circles round.
float RaylibOverlay::length(float v, bool screen_space) const {
    if (screen_space || logical_w_ <= 0)
        return v;
    return v * (float(view_.w) / float(logical_w_));
}

Rectangle RaylibOverlay::rect(float x, float y, float w, float h, bool screen_space) const {
    const Vector2 p = point(x, y, screen_space);
    return {p.x, p.y, length(w, screen_space), length(h, screen_space)};
}

void RaylibOverlay::to_screen(float x, float y, bool screen_space, float* out_x,
                              float* out_y) const {
    const Vector2 p = point(x, y, screen_space);
    if (out_x)
        *out_x = p.x;
    if (out_y)
        *out_y = p.y;
}

void RaylibOverlay::draw_line(float x0, float y0, float x1, float y1, float thickness,
                              std::uint32_t colour, bool screen_space) {
    api_->DrawLineEx(point(x0, y0, screen_space), point(x1, y1, screen_space), thickness,
                     to_color(colour));
}

// `count` is points, not floats: three points are six floats and give two segments.
void RaylibOverlay::draw_polyline(const float* points, std::size_t count, float thickness,
                                  std::uint32_t colour, bool screen_space) {
    if (!points || count < 2)
        return;
    for (std::size_t i = 0; i + 1 < count; ++i)
        api_->DrawLineEx(point(points[2 * i], points[2 * i + 1], screen_space),
                         point(points[2 * i + 2], points[2 * i + 3], screen_space), thickness,
                         to_color(colour));
}

void RaylibOverlay::fill_rect(float x, float y, float w, float h, float radius,
                              std::uint32_t colour, bool screen_space) {
    const Rectangle r = rect(x, y, w, h, screen_space);
    if (radius > 0.5f)
        api_->DrawRectangleRounded(r, corner_factor(r, length(radius, screen_space)), kRectSegments,
                                   to_color(colour));
    else
        api_->DrawRectangleRec(r, to_color(colour));
}

void RaylibOverlay::stroke_rect(float x, float y, float w, float h, float radius, float thickness,
                                std::uint32_t colour, bool screen_space) {
    const Rectangle r = rect(x, y, w, h, screen_space);
    if (radius > 0.5f)
        api_->DrawRectangleRoundedLines(r, corner_factor(r, length(radius, screen_space)),
                                        kRectSegments, to_color(colour));
    else
        api_->DrawRectangleLinesEx(r, thickness, to_color(colour));
}

void RaylibOverlay::fill_circle(float x, float y, float radius, std::uint32_t colour,
                                bool screen_space) {
    api_->DrawCircleV(point(x, y, screen_space), length(radius, screen_space), to_color(colour));
}

// `radius` is the outer edge and the band grows inwards; a thickness above it gives a full disc,
// not a negative inner radius.
void RaylibOverlay::draw_ring(float x, float y, float radius, float thickness, std::uint32_t colour,
                              bool screen_space) {
    const float outer = length(radius, screen_space);
    api_->DrawRing(point(x, y, screen_space), std::max(0.0f, outer - thickness), outer, 0.0f,
                   360.0f, kRingSegments, to_color(colour));
}

// `start` and `end` are in turns from twelve o'clock, clockwise: 0.25 becomes 0 degrees, raylib's
// three o'clock, and 0.5 becomes 90.
void RaylibOverlay::draw_arc(float x, float y, float radius, float thickness, float start,
                             float end, std::uint32_t colour, bool screen_space) {
    const float outer = length(radius, screen_space);
    api_->DrawRing(point(x, y, screen_space), std::max(0.0f, outer - thickness), outer,
                   start * 360.0f - 90.0f, end * 360.0f - 90.0f, kArcSegments, to_color(colour));
}

void RaylibOverlay::draw_text(float x, float y, float size, std::uint32_t colour, const char* text,
                              std::uint8_t align, bool screen_space) {
    // Written as a negated test so that a NaN size is turned away too.
    if (!text || !*text || !(size > 0.0f))
        return;
    const int font = font_size(length(size, screen_space));
    const int w = api_->MeasureText(text, font);
    const Vector2 p = point(x, y, screen_space);
    // With x = 100 and a text 31 wide, align 1 starts at 85 and align 2 at 69; other values start
    // at x.
    int left = int(std::lround(p.x));
    if (align == 1)
        left -= w / 2;
    else if (align == 2)
        left -= w;
    api_->DrawText(text, left, int(std::lround(p.y)), font, to_color(colour));
}

// The width is in screen pixels even when `size` is logical, using draw_text()'s rounding so both
// agree.
float RaylibOverlay::measure_text(const char* text, float size, bool screen_space) {
    if (!text || !(size > 0.0f))
        return 0.0f;
    return float(api_->MeasureText(text, font_size(length(size, screen_space))));
}

} // namespace halvane

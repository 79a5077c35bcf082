// The host overlay over the window library's table: a short-lived value built
// for one draw, mapping the game surface's logical units onto the view.
#pragma once

#include "host/backend/raylib_api.hpp"
#include "host/overlay/host_overlay.hpp"

namespace halvane {

// Keeps what one draw needs: the raylib table to call, the sizes and view rectangle behind the
// mapping, and readings such as time and insets that it just hands on. Everything is fixed at
// construction, so a resized window or a new view needs a new object.
class RaylibOverlay final : public HostOverlay {
public:
    // `api` is held by address and must outlive the overlay; the other arguments are kept as
    // members. Sizes are not checked here, since the mapping methods test them when they are used.
    RaylibOverlay(RaylibApi& api, std::int32_t screen_width, std::int32_t screen_height,
                  std::int32_t logical_width, std::int32_t logical_height, HostViewRect view,
                  float px_per_mm, HostInsets insets, std::uint32_t time_ms)
        : api_(&api), screen_w_(screen_width), screen_h_(screen_height), logical_w_(logical_width),
          logical_h_(logical_height), view_(view), px_per_mm_(px_per_mm), insets_(insets),
          time_ms_(time_ms) {}

    // The table it draws through, for controls that draw on it directly.
    RaylibApi& api() const { return *api_; }

    std::int32_t screen_width() const override { return screen_w_; }
    std::int32_t screen_height() const override { return screen_h_; }
    HostViewRect view_rect() const override { return view_; }
    std::int32_t logical_width() const override { return logical_w_; }
    std::int32_t logical_height() const override { return logical_h_; }
    float px_per_mm() const override { return px_per_mm_; }
    HostInsets safe_insets() const override { return insets_; }
    // The same value for the whole draw, so shapes timed by it, such as the long-press rings,
    // agree with each other.
    std::uint32_t time_ms() const override { return time_ms_; }
    void to_screen(float x, float y, bool screen_space, float* out_x, float* out_y) const override;
    void draw_line(float x0, float y0, float x1, float y1, float thickness, std::uint32_t colour,
                   bool screen_space) override;
    void draw_polyline(const float* points, std::size_t count, float thickness,
                       std::uint32_t colour, bool screen_space) override;
    void fill_rect(float x, float y, float w, float h, float radius, std::uint32_t colour,
                   bool screen_space) override;
    void stroke_rect(float x, float y, float w, float h, float radius, float thickness,
                     std::uint32_t colour, bool screen_space) override;
    void fill_circle(float x, float y, float radius, std::uint32_t colour,
                     bool screen_space) override;
    void draw_ring(float x, float y, float radius, float thickness, std::uint32_t colour,
                   bool screen_space) override;
    void draw_arc(float x, float y, float radius, float thickness, float start, float end,
                  std::uint32_t colour, bool screen_space) override;
    // Lets the touch pad put labels on its rectangular buttons.
    bool supports_shapes() const override { return true; }
    void draw_text(float x, float y, float size, std::uint32_t colour, const char* text,
                   std::uint8_t align, bool screen_space) override;
    float measure_text(const char* text, float size, bool screen_space) override;

private:
    // False when the view or the logical size is empty; point() then answers the origin for
    // logical coordinates.
    bool mapping_valid() const;
    Vector2 point(float x, float y, bool screen_space) const;
    float length(float v, bool screen_space) const;
    Rectangle rect(float x, float y, float w, float h, bool screen_space) const;

    // Borrowed, and never null, as the constructor takes a reference.
    RaylibApi* api_;
    std::int32_t screen_w_, screen_h_;
    std::int32_t logical_w_, logical_h_;
    // In screen pixels; its x and y offset mapped points but not lengths.
    HostViewRect view_;
    // Reported only; the drawing methods do not scale by it.
    float px_per_mm_;
    HostInsets insets_;
    std::uint32_t time_ms_;
};

} // namespace halvane

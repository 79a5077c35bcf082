// The two menu engines and the layout they share. Both only read the model and
// keep no state between draws.
#pragma once

#include "host/backend/window_backend.hpp"
#include "host/menu/menu_model.hpp"

#include <cstddef>
#include <cstdint>

namespace halvane {

struct MenuPointer;

// Where the panel goes in a W x H window.
struct MenuLayout {
    float s = 1.0f; // scale, H / 480 in 1..4
    int f = 16;     // font size
    int p = 10;     // gap
    int r = 22;     // row height
    bool in_section = false;
    int n = 0; // rows of the entered section (hidden counted), else sections
    int t = 0; // rows of the panel
    int pw = 0, ph = 0;
    int x = 0, y = 0;
};

MenuLayout menu_layout(int width, int height, const MenuModel& model);

// The current section's name, or null when the section is out of range.
const char* menu_section_name(const MenuModel& model);

// `backdrop_dim` x 255, truncated, low 8 bits; 0 for what no byte holds.
std::uint8_t menu_fraction_byte(float fraction);

// A model's fixed text field as a terminated string, even when whoever wrote
// it left no terminator; `out` holds N + 1 bytes.
template <std::size_t N> const char* menu_text(const char (&field)[N], char (&out)[N + 1]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') {
        out[n] = field[n];
        ++n;
    }
    out[n] = '\0';
    return out;
}

struct MenuMessage {
    char title[sizeof MenuModel::message_title + 1];
    char detail[sizeof MenuModel::message_detail + 1];
};
// The transient message's texts; false when none is to be shown.
bool menu_message(const MenuModel& model, MenuMessage& out);

// Draws the panel and rows with the control set.
class RayguiMenuEngine final : public MenuEngine {
public:
    bool available() override { return true; }
    void draw(HostOverlay& overlay, const MenuModel& model) override;
};

// Draws the same layout with the overlay's primitives alone.
class LegacyMenuEngine final : public MenuEngine {
public:
    bool available() override { return true; }
    void draw(HostOverlay& overlay, const MenuModel& model) override {
        draw(overlay, model, nullptr);
    }
    // With a valid pointer that is down, a dot under it.
    void draw(HostOverlay& overlay, const MenuModel& model, const MenuPointer* pointer);
};

} // namespace halvane

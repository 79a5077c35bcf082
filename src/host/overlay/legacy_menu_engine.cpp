/*
 * Draws the pause menu with nothing but the overlay's own primitives, in window pixels. The public
 * draw() takes the geometry from menu_layout(), paints the panel when the menu is open, then the
 * pointer dot, and the message last so that it lies over both. Within the panel the order is
 * dimming, box, highlight, text, as later shapes cover earlier ones. The model is only read and
 * nothing is kept between calls, so each draw depends on its arguments alone.
 */
#include "host/menu/menu_model.hpp"
#include "host/overlay/host_overlay.hpp"
#include "host/overlay/menu_engines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace halvane {
namespace {

constexpr std::uint32_t kHighlight = overlay_rgba(60, 90, 160, 200);
constexpr std::uint32_t kText = overlay_rgba(235, 235, 240, 255);
constexpr std::uint32_t kTextDisabled = overlay_rgba(130, 130, 140, 255);
constexpr std::uint32_t kHeader = overlay_rgba(170, 180, 210, 255);
constexpr std::uint32_t kNote = overlay_rgba(200, 220, 170, 255);
constexpr std::uint32_t kPointer = overlay_rgba(255, 255, 255, 120);
constexpr std::uint32_t kTitle = overlay_rgba(255, 240, 180, 255);
constexpr std::uint32_t kDetail = overlay_rgba(230, 230, 235, 255);
constexpr std::uint8_t kLeft = 0, kCentre = 1, kRight = 2;

// The value text of a row; null for none.
const char* value_text(const MenuItem& item, char (&out)[32]) {
    // Only Float and Int format into `out`, so that buffer has to outlive the returned pointer;
    // the other texts are literals or borrowed from the row. A Choice whose index lies outside its
    // options has no text, like an Action.
    switch (item.kind) {
    case MenuItemKind::Float:
        std::snprintf(out, sizeof out, "%.2f", double(item.fvalue));
        return out;
    case MenuItemKind::Int:
        std::snprintf(out, sizeof out, "%d", int(item.value));
        return out;
    case MenuItemKind::Toggle:
        return item.value ? "On" : "Off";
    case MenuItemKind::Choice:
        if (item.options && item.value >= 0 && item.value < item.option_count)
            return item.options[item.value];
        return nullptr;
    default:
        return nullptr;
    }
}

void draw_message(HostOverlay& overlay, const MenuModel& model, float s, int width) {
    MenuMessage message;
    if (!menu_message(model, message))
        return;
    const char* title = message.title;
    const char* detail = message.detail;
    const float cx = float(width) / 2.0f;
    // At scale 1 the title is anchored at 16 and the detail at 16 + 26 = 42; at scale 1.5 they are
    // at 24 and 63.
    const float top = float(std::lround(16.0f * s));
    overlay.draw_text(cx, top, float(std::lround(18.0f * s)), kTitle, title, kCentre, true);
    overlay.draw_text(cx, top + float(std::lround(26.0f * s)), float(std::lround(14.0f * s)),
                      kDetail, detail, kCentre, true);
}

void draw_panel(HostOverlay& overlay, const MenuModel& model, const MenuLayout& l, int width,
                int height) {
    const float s = l.s;
    const std::uint8_t dim = menu_fraction_byte(model.backdrop_dim);
    if (dim != 0)
        overlay.fill_rect(0.0f, 0.0f, float(width), float(height), 0.0f, overlay_rgba(0, 0, 0, dim),
                          true);
    // Clamped first because menu_fraction_byte keeps only the low 8 bits: an alpha of 1.2 would
    // give 306, which wraps to 50.
    const std::uint8_t a = menu_fraction_byte(std::clamp(model.menu_alpha, 0.0f, 1.0f));
    const float x = float(l.x), y = float(l.y), pw = float(l.pw), r = float(l.r);
    const float p = float(l.p), f = float(l.f);
    overlay.fill_rect(x, y, pw, float(l.ph), 6.0f * s, overlay_rgba(18, 20, 30, a), true);
    overlay.stroke_rect(x, y, pw, float(l.ph), 6.0f * s, s, overlay_rgba(90, 100, 130, a), true);

    // Centres the text in its row: (22 - 16) / 2 = 3 pixels down at scale 1.
    const float line = (r - f) / 2.0f;
    float first = y + p;
    if (l.in_section) {
        if (const char* name = menu_section_name(model))
            overlay.draw_text(x + p, y + p + line, f, kHeader, name, kLeft, true);
        // The header's row is given up even when there is no name to draw, matching the extra row
        // menu_layout counts inside a section.
        first += r;
    }
    const auto highlight = [&](float top) {
        overlay.fill_rect(x + p / 2.0f, top, pw - p, r, 4.0f * s, kHighlight, true);
    };

    if (!l.in_section) {
        for (int i = 0; i < l.n; ++i) {
            const float top = first + float(i) * r;
            if (i == model.current_section)
                highlight(top);
            overlay.draw_text(x + p, top + line, f, kText, model.sections[i], kLeft, true);
        }
    } else {
        const std::int32_t selected = menu_selected_item(&model);
        // A row may carry the same out-of-range section as current_section and would pass the
        // comparison below; l.n is 0 for such a section, which keeps it from being drawn.
        const int count = l.n > 0 ? std::clamp(model.item_count, 0, kMenuMaxItems) : 0;
        int slot = 0;
        for (int row = 0; row < count; ++row) {
            const MenuItem& item = model.items[row];
            if (item.section != model.current_section)
                continue;
            // The slot advances before the visibility test, so a hidden row leaves a gap. With the
            // second of three rows hidden, the third still sits at first + 2 x r, and the note
            // below can rely on l.n, which counts hidden rows too.
            const float top = first + float(slot++) * r;
            if (!item.visible)
                continue;
            if (row == selected)
                highlight(top);
            const std::uint32_t colour = item.enabled ? kText : kTextDisabled;
            overlay.draw_text(x + p, top + line, f, colour, item.label, kLeft, true);
            char value[32];
            overlay.draw_text(x + pw - p, top + line, f, colour, value_text(item, value), kRight,
                              true);
        }
    }
    if (model.note_frames > 0) {
        char note[sizeof model.note + 1];
        overlay.draw_text(x + p, first + float(l.n) * r + line, f, kNote,
                          menu_text(model.note, note), kLeft, true);
    }
}

} // namespace

void LegacyMenuEngine::draw(HostOverlay& overlay, const MenuModel& model,
                            const MenuPointer* pointer) {
    const int width = overlay.screen_width(), height = overlay.screen_height();
    // Without a usable size there is no layout to compute, so only the message is drawn, at scale
    // 1.
    if (width <= 0 || height <= 0) {
        draw_message(overlay, model, 1.0f, width);
        return;
    }
    const MenuLayout l = menu_layout(width, height, model);
    if (model.open)
        draw_panel(overlay, model, l, width, height);
    // Does not depend on the menu being open. The corner radius is half the side, which turns the
    // square into a disc centred on the pointer.
    if (pointer && pointer->valid && pointer->down) {
        const float side = 10.0f * l.s;
        overlay.fill_rect(pointer->x - side / 2.0f, pointer->y - side / 2.0f, side, side,
                          5.0f * l.s, kPointer, true);
    }
    draw_message(overlay, model, l.s, width);
}

} // namespace halvane

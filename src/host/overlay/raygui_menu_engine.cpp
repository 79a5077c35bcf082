/*
 * Draws the menu with the immediate-mode control set, used purely as a painter. Each draw borrows
 * the control set's global state: it swaps the API table, loads the default style, records it,
 * locks input, applies the menu's colours, draws, and then undoes these steps. Controls get local
 * copies of the row values, so the model is never written. The section functions return the y
 * below their last row, and the note's status bar goes there. Accent bars and the dimming go
 * through the overlay instead of the controls.
 */
#include "host/backend/raylib_backend_state.hpp"
#include "host/hostlib/gui/gui.hpp"
#include "host/menu/menu_model.hpp"
#include "host/overlay/menu_engines.hpp"
#include "host/overlay/raylib_overlay.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace halvane {
namespace {

using namespace gui;

constexpr int kStyledControls[] = {LABEL, BUTTON, TOGGLE, SLIDER, COMBOBOX, VALUEBOX, STATUSBAR};
// Together with kDefaultProperties this has to cover whatever set_menu_style writes; a property
// set there but not listed here would stay changed after the draw.
constexpr int kStyledProperties[] = {
    BORDER_COLOR_NORMAL, BORDER_COLOR_FOCUSED, BORDER_COLOR_PRESSED, BASE_COLOR_NORMAL,
    BASE_COLOR_FOCUSED,  BASE_COLOR_PRESSED,   TEXT_COLOR_NORMAL,    TEXT_COLOR_FOCUSED,
    TEXT_COLOR_PRESSED,  TEXT_COLOR_DISABLED,
};
constexpr int kDefaultProperties[] = {TEXT_SIZE, BACKGROUND_COLOR, LINE_COLOR};
constexpr std::uint32_t kAccent = overlay_rgba(60, 90, 160, 255);
constexpr std::size_t kChoiceBytes = 512;

// What the draw changes in the control set, and how to put it back.
class StyleRecord {
public:
    StyleRecord() {
        int i = 0;
        for (int c : kStyledControls)
            for (int p : kStyledProperties)
                values_[i++] = GuiGetStyle(c, p);
        for (int p : kDefaultProperties)
            values_[i++] = GuiGetStyle(DEFAULT, p);
        values_[i++] = GuiGetStyle(LABEL, TEXT_ALIGNMENT);
    }
    // Walks the lists in the same order as the constructor, because the values are matched by
    // position alone.
    void restore() const {
        int i = 0;
        for (int c : kStyledControls)
            for (int p : kStyledProperties)
                GuiSetStyle(c, p, values_[i++]);
        for (int p : kDefaultProperties)
            GuiSetStyle(DEFAULT, p, values_[i++]);
        GuiSetStyle(LABEL, TEXT_ALIGNMENT, values_[i++]);
    }

private:
    // 7 controls x 10 properties + 3 defaults + the label alignment = 74 values.
    int values_[std::size(kStyledControls) * std::size(kStyledProperties) +
                std::size(kDefaultProperties) + 1] = {};
};

// Style colours are 0xRRGGBBAA, the reverse byte order of overlay_rgba: the accent (60, 90, 160,
// 255) is 0x3C5AA0FF here. Values with the top bit set become negative ints with the same bits.
int hex(unsigned v) {
    return int(v);
}

void set_menu_style(int f) {
    GuiSetStyle(DEFAULT, TEXT_SIZE, f);
    GuiSetStyle(DEFAULT, BACKGROUND_COLOR, hex(0x12141EFF));
    GuiSetStyle(DEFAULT, LINE_COLOR, hex(0x5A6482FF));
    for (int c : kStyledControls) {
        GuiSetStyle(c, BASE_COLOR_NORMAL, hex(0x2A3450FF));
        GuiSetStyle(c, BASE_COLOR_PRESSED, hex(0x3C5AA0FF));
        GuiSetStyle(c, TEXT_COLOR_NORMAL, hex(0xEBEBF0FF));
        GuiSetStyle(c, TEXT_COLOR_FOCUSED, hex(0xEBEBF0FF));
        GuiSetStyle(c, TEXT_COLOR_PRESSED, hex(0xEBEBF0FF));
        GuiSetStyle(c, TEXT_COLOR_DISABLED, hex(0x82828CFF));
    }
    // Has to follow the loop, which also writes these two properties for STATUSBAR.
    GuiSetStyle(STATUSBAR, TEXT_COLOR_NORMAL, hex(0xC8DCAAFF));
    GuiSetStyle(STATUSBAR, BASE_COLOR_NORMAL, hex(0x5A6482FF));
}

// A float bound as an int, saturating where no int holds it.
int truncated(float v) {
    if (!(v == v))
        return 0;
    // float(INT_MAX) rounds up to 2147483648, so the comparison must include equality: casting
    // that value to int would overflow. In range the fraction is dropped, 9.9 to 9 and -2.7 to -2.
    if (v >= float(INT_MAX))
        return INT_MAX;
    if (v <= float(INT_MIN))
        return INT_MIN;
    return int(v);
}

// The option texts joined with ';', cut short where the buffer ends.
const char* join_options(const MenuItem& item, char (&out)[kChoiceBytes]) {
    std::size_t used = 0;
    out[0] = '\0';
    for (std::int32_t i = 0; i < item.option_count; ++i) {
        if (i > 0) {
            // `used` never exceeds kChoiceBytes - 1, which leaves the last byte for the
            // terminator. When that limit is reached the remaining options are dropped.
            if (used + 1 >= kChoiceBytes)
                break;
            out[used++] = ';';
        }
        // A null option still takes its place between separators, so later options keep their
        // index: "A", null, "C" becomes "A;;C".
        const char* text = item.options[i] ? item.options[i] : "";
        const std::size_t n = std::min(std::strlen(text), kChoiceBytes - 1 - used);
        std::memcpy(out + used, text, n);
        used += n;
        out[used] = '\0';
        if (used + 1 >= kChoiceBytes)
            break;
    }
    out[used] = '\0';
    return out;
}

void draw_control(const MenuItem& item, Rectangle at) {
    switch (item.kind) {
    case MenuItemKind::Toggle: {
        bool on = item.value != 0;
        GuiToggle(at, on ? "On" : "Off", &on);
        break;
    }
    case MenuItemKind::Int:
        // An empty or reversed range, or a NaN bound, draws the label with no control beside it.
        if (item.max > item.min) {
            int value = item.value;
            GuiSpinner(at, nullptr, &value, truncated(item.min), truncated(item.max), false);
        }
        break;
    case MenuItemKind::Float:
        if (item.max > item.min) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", double(item.fvalue));
            float value = item.fvalue;
            GuiSliderBar(at, text, nullptr, &value, item.min, item.max);
        }
        break;
    case MenuItemKind::Choice:
        if (item.option_count > 0 && item.options) {
            char joined[kChoiceBytes];
            int active = item.value;
            GuiComboBox(at, join_options(item, joined), &active);
        }
        break;
    case MenuItemKind::Action:
        GuiButton(at, item.label ? item.label : "");
        break;
    default:
        break;
    }
}

void draw_accent(HostOverlay& overlay, const MenuLayout& l, float top) {
    // With r = 22 the bar is 3.96 wide and starts 2.5 into the gap of 10, so it ends before the
    // row's text begins.
    const float w = std::max(3.0f, 0.18f * float(l.r));
    overlay.fill_rect(float(l.x) + float(l.p) / 4.0f, top, w, float(l.r), 1.0f, kAccent, true);
}

// The rows of the entered section; answers the top below the last drawn row.
float draw_section_rows(HostOverlay& overlay, const MenuModel& model, const MenuLayout& l,
                        float top) {
    const float ix = float(l.x + l.p);
    const float iw = float(l.pw - 2 * l.p);
    const float lw = 0.55f * iw;
    const float row_offset = float(l.r - l.f) / 2.0f;
    const std::int32_t selected = menu_selected_item(&model);
    const std::int32_t section = model.current_section;
    // Zero rows also covers an out-of-range section; without this test, rows carrying that same
    // number would match below.
    const int count = menu_section_item_count(&model, section) > 0
                          ? std::clamp(model.item_count, 0, kMenuMaxItems)
                          : 0;
    const float first = top;
    int before_selected = 0;
    bool selected_seen = false;
    for (int row = 0; row < count; ++row) {
        const MenuItem& item = model.items[row];
        if (item.section != section)
            continue;
        if (row == selected)
            selected_seen = true;
        // Unlike in the layout's row count, a hidden row takes no space here and the rows below
        // move up. The accent therefore counts only the visible rows ahead of the selected one:
        // visible, hidden, selected puts it at first + 1 x r.
        if (!item.visible)
            continue;
        if (!selected_seen)
            ++before_selected;
        const bool disabled = !item.enabled;
        // Set before both the label and the control so that both are drawn disabled, and reset
        // afterwards because the state is global and would carry over to the next row.
        if (disabled)
            GuiSetState(STATE_DISABLED);
        const float ty = top + row_offset;
        GuiLabel({ix, ty, lw, float(l.f)}, item.label ? item.label : "");
        draw_control(item, {ix + lw, ty, iw - lw, float(l.r)});
        if (disabled)
            GuiSetState(STATE_NORMAL);
        top += float(l.r);
    }
    if (selected >= 0 && selected_seen)
        draw_accent(overlay, l, first + float(before_selected) * float(l.r));
    return top;
}

float draw_section_list(HostOverlay& overlay, const MenuModel& model, const MenuLayout& l,
                        float top) {
    const float ix = float(l.x + l.p);
    const float iw = float(l.pw - 2 * l.p);
    const int count = std::clamp(model.section_count, 0, kMenuMaxSections);
    const float first = top;
    for (int i = 0; i < count; ++i) {
        const char* name = model.sections[i];
        GuiButton({ix, top, iw, float(l.r)}, name ? name : "");
        top += float(l.r);
    }
    // An out-of-range section still lists the names, just without an accent.
    if (model.current_section >= 0 && model.current_section < count)
        draw_accent(overlay, l, first + float(model.current_section) * float(l.r));
    return top;
}

void draw_message(const MenuModel& model, const MenuLayout& l, int width) {
    MenuMessage message;
    if (!menu_message(model, message))
        return;
    const char* title = message.title;
    const char* detail = message.detail;
    // Alignment belongs to the LABEL style as a whole, so it is saved and put back around the two
    // centred lines.
    const int align = GuiGetStyle(LABEL, TEXT_ALIGNMENT);
    GuiSetStyle(LABEL, TEXT_ALIGNMENT, TEXT_ALIGN_CENTER);
    GuiLabel({0.0f, float(l.f), float(width), float(std::lround(18.0f * l.s))}, title);
    GuiLabel({0.0f, float(l.f + std::lround(26.0f * l.s)), float(width),
              float(std::lround(14.0f * l.s))},
             detail);
    GuiSetStyle(LABEL, TEXT_ALIGNMENT, align);
}

} // namespace

void RayguiMenuEngine::draw(HostOverlay& overlay, const MenuModel& model) {
    const int width = overlay.screen_width(), height = overlay.screen_height();
    // The controls draw through the table under the overlay.
    RaylibOverlay* raylib = dynamic_cast<RaylibOverlay*>(&overlay);
    RaylibApi* previous_api = GuiGetApi();
    // The table is global to the control set; the previous one is kept so that it can be
    // reinstated once drawing is over.
    GuiSetApi(raylib ? &raylib->api() : nullptr);

    GuiLoadStyleDefault();
    // Taken after the defaults are loaded and before set_menu_style, so restore() brings back the
    // default style.
    const StyleRecord record;
    // Locked controls ignore input, which leaves navigation to the model's own functions.
    GuiLock();
    GuiSetAlpha(model.menu_alpha);
    const MenuLayout l = menu_layout(width, height, model);
    set_menu_style(l.f);

    // A window without area draws nothing, not even the message. There is no early return, as the
    // cleanup after this block has to run in either case.
    if (width > 0 && height > 0) {
        if (model.open) {
            const std::uint8_t dim = menu_fraction_byte(model.backdrop_dim);
            if (dim != 0)
                overlay.fill_rect(0.0f, 0.0f, float(width), float(height), 0.0f,
                                  overlay_rgba(0, 0, 0, dim), true);
            GuiPanel({float(l.x), float(l.y), float(l.pw), float(l.ph)},
                     l.in_section ? menu_section_name(model) : nullptr);
            // Inside a section 24 x s is left for the panel's title, 36 pixels at scale 1.5,
            // whether or not the section has a name.
            float top = float(l.y + l.p) + (l.in_section ? 24.0f * l.s : 0.0f);
            top = l.in_section ? draw_section_rows(overlay, model, l, top)
                               : draw_section_list(overlay, model, l, top);
            if (model.note_frames > 0) {
                char note[sizeof model.note + 1];
                GuiStatusBar({float(l.x + l.p), top, float(l.pw - 2 * l.p), float(l.r)},
                             menu_text(model.note, note));
            }
        }
        draw_message(model, l, width);
    }

    record.restore();
    // Alpha and lock are set to fixed values, not to what they were before the call.
    GuiSetAlpha(1.0f);
    GuiUnlock();
    GuiSetApi(previous_api);
}

std::unique_ptr<MenuEngine> make_raygui_menu_engine() {
    // The caller owns the engine, which has no members to set up.
    return std::make_unique<RayguiMenuEngine>();
}

} // namespace halvane

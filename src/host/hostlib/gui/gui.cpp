/*
 * Draws immediate-mode controls straight through the installed function table and keeps nothing
 * per control between calls. A control looks up its colours and metrics in one shared style table,
 * picks the column group for the current state, scales alpha, and passes rectangles and text to
 * the small drawing helpers. Style, lock, alpha and state live in one lazily built global, so a
 * setter affects the controls drawn after it, not those already drawn. The controls check that a
 * table is installed before they reach the helpers, which use it unchecked.
 */
#include "host/hostlib/gui/gui.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace halvane::gui {
namespace {

// Rows of the style table are controls and columns are properties. Columns 0 to 11 are colours,
// three for each of the four states, and the index arithmetic below relies on that order.
struct GuiGlobals {
    RaylibApi* api = nullptr;
    int style[kGuiControls][kGuiProperties] = {};
    bool locked = false;
    float alpha = 1.0f;
    int state = STATE_NORMAL;
};

void load_defaults(GuiGlobals& globals);

// Holds our default look from the first use on.
GuiGlobals& g() {
    // The initialiser passes its own object to load_defaults. Going through g() there would
    // re-enter the static while it is still being built.
    static GuiGlobals globals = [] {
        GuiGlobals fresh;
        load_defaults(fresh);
        return fresh;
    }();
    return globals;
}

bool valid(int control, int property) {
    return control >= 0 && control < kGuiControls && property >= 0 && property < kGuiProperties;
}

// Indexes without a range check, so callers pass enum constants; outside values go through valid()
// first.
int style(int control, int property) {
    return g().style[control][property];
}

// Unpacks 0xRRGGBBAA: each cast keeps the low byte after the shift. Only alpha is scaled, and
// since the global factor stays within 0 to 1 the product fits a byte: 0xFF at 0.5 gives 127.5,
// stored as 127.
Color colour(unsigned rgba) {
    const float a = float(rgba & 0xFF) * g().alpha;
    return Color{static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
                 static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(a)};
}

// The first of a state's three colours (border, base, text).
int state_colours(int state) {
    // Clamping keeps the column valid for whatever GuiSetState stored. STATE_PRESSED is 2, which
    // gives 6, and BASE_COLOR_NORMAL + 6 is BASE_COLOR_PRESSED.
    return std::clamp(state, int(STATE_NORMAL), int(STATE_DISABLED)) * 3;
}

Color border(int control, int state) {
    return colour(unsigned(style(control, BORDER_COLOR_NORMAL + state_colours(state))));
}
Color base(int control, int state) {
    return colour(unsigned(style(control, BASE_COLOR_NORMAL + state_colours(state))));
}
Color text_colour(int control, int state) {
    return colour(unsigned(style(control, TEXT_COLOR_NORMAL + state_colours(state))));
}

int text_size() {
    return std::max(1, style(DEFAULT, TEXT_SIZE));
}

// Insets can leave a width or height of zero or less, and such rectangles are skipped.
void fill(Rectangle r, Color c) {
    if (r.width > 0 && r.height > 0)
        g().api->DrawRectangleRec(r, c);
}

void outline(int control, Rectangle r, Color c) {
    const int w = style(control, BORDER_WIDTH);
    if (w > 0 && r.width > 0 && r.height > 0)
        g().api->DrawRectangleLinesEx(r, float(w), c);
}

// One line of text inside `r`, centred vertically, placed by `align`.
void text_in(Rectangle r, const char* text, int align, int padding, Color c) {
    if (!text || !*text)
        return;
    RaylibApi& api = *g().api;
    const int size = text_size();
    const int w = api.MeasureText(text, size);
    // Centred text ignores the padding. In a box at x 10 and 100 wide, text 40 wide starts at 14
    // on the left with padding 4, at 40 centred and at 66 on the right. Nothing here clips, so
    // wider text runs past the box.
    float x = r.x + float(padding);
    if (align == TEXT_ALIGN_CENTER)
        x = r.x + (r.width - float(w)) / 2.0f;
    else if (align == TEXT_ALIGN_RIGHT)
        x = r.x + r.width - float(padding) - float(w);
    const float y = r.y + (r.height - float(size)) / 2.0f;
    api.DrawText(text, int(x), int(y), size, c);
}

void framed_box(int control, int state, Rectangle r, const char* text) {
    // Painted back to front, so the outline covers the edge of the fill and the text lies over
    // both.
    fill(r, base(control, state));
    outline(control, r, border(control, state));
    text_in(r, text, style(control, TEXT_ALIGNMENT), style(control, TEXT_PADDING),
            text_colour(control, state));
}

void set_all(GuiGlobals& globals, int property, int value) {
    for (auto& row : globals.style)
        row[property] = value;
}

void load_defaults(GuiGlobals& globals) {
    for (auto& row : globals.style)
        std::fill(std::begin(row), std::end(row), 0);
    // Listed in property order, border, base and text for each state, because the loop below uses
    // the position as the property index.
    const int colours[12] = {
        int(0x808080FF), int(0xD0D0D0FF), int(0x303030FF), // normal
        int(0x4A7FB0FF), int(0xDDE8F2FF), int(0x1F4F7AFF), // focused
        int(0x2F5F8FFF), int(0xA8C4E0FF), int(0x10304FFF), // pressed
        int(0xB0B0B0FF), int(0xE4E4E4FF), int(0x9A9A9AFF), // disabled
    };
    for (int p = 0; p < 12; ++p)
        set_all(globals, p, colours[p]);
    set_all(globals, BORDER_WIDTH, 1);
    set_all(globals, TEXT_PADDING, 4);
    set_all(globals, TEXT_ALIGNMENT, TEXT_ALIGN_CENTER);
    // These exceptions must follow the set_all calls, which would otherwise overwrite them.
    for (int c : {int(LABEL), int(STATUSBAR), int(CHECKBOX)})
        globals.style[c][TEXT_ALIGNMENT] = TEXT_ALIGN_LEFT;
    globals.style[LABEL][BORDER_WIDTH] = 0;
    globals.style[DEFAULT][TEXT_SIZE] = 10;
    globals.style[DEFAULT][TEXT_SPACING] = 1;
    globals.style[DEFAULT][LINE_COLOR] = int(0x909090FF);
    globals.style[DEFAULT][BACKGROUND_COLOR] = int(0xF2F2F2FF);
}

} // namespace

void GuiSetApi(RaylibApi* api) {
    g().api = api;
}

RaylibApi* GuiGetApi() {
    return g().api;
}

void GuiLoadStyleDefault() {
    load_defaults(g());
}

int GuiGetStyle(int control, int property) {
    return valid(control, property) ? g().style[control][property] : 0;
}

void GuiSetStyle(int control, int property, int value) {
    if (!valid(control, property))
        return;
    // A shared property written to DEFAULT replaces the value in every row, so set DEFAULT first
    // and single controls afterwards. BORDER_WIDTH 2 on DEFAULT, for example, also gives LABEL 2
    // instead of its own 0.
    if (control == DEFAULT && property < TEXT_SIZE)
        set_all(g(), property, value);
    else
        g().style[control][property] = value;
}

void GuiLock() {
    g().locked = true;
}
void GuiUnlock() {
    g().locked = false;
}
bool GuiIsLocked() {
    return g().locked;
}

void GuiSetAlpha(float alpha) {
    // The comparisons are arranged so that NaN fails both and ends as 0.
    g().alpha = alpha > 1.0f ? 1.0f : alpha >= 0.0f ? alpha : 0.0f;
}

void GuiSetState(int state) {
    g().state = state;
}
int GuiGetState() {
    return g().state;
}

int GuiPanelHeaderHeight() {
    // The title is centred vertically, so the 8 extra pixels leave 4 above and 4 below: size 10
    // gives a bar of 18.
    return text_size() + 8;
}

int GuiPanel(Rectangle bounds, const char* title) {
    if (!g().api)
        return 0;
    const int state = g().state;
    // Panels have their own two colours; of the states, only disabled changes the background and
    // line.
    const Color back = state == STATE_DISABLED ? base(DEFAULT, STATE_DISABLED)
                                               : colour(unsigned(style(DEFAULT, BACKGROUND_COLOR)));
    const Color line = state == STATE_DISABLED ? border(DEFAULT, STATE_DISABLED)
                                               : colour(unsigned(style(DEFAULT, LINE_COLOR)));
    fill(bounds, back);
    if (title) {
        const Rectangle bar{bounds.x, bounds.y, bounds.width,
                            std::min(bounds.height, float(GuiPanelHeaderHeight()))};
        fill(bar, line);
        text_in(bar, title, TEXT_ALIGN_LEFT, style(LABEL, TEXT_PADDING), text_colour(LABEL, state));
    }
    // Drawn last so that neither background nor header bar hides it, and 1 pixel thick whatever
    // BORDER_WIDTH says.
    if (bounds.width > 0 && bounds.height > 0)
        g().api->DrawRectangleLinesEx(bounds, 1.0f, line);
    return 0;
}

int GuiLabel(Rectangle bounds, const char* text) {
    if (!g().api)
        return 0;
    text_in(bounds, text, style(LABEL, TEXT_ALIGNMENT), style(LABEL, TEXT_PADDING),
            text_colour(LABEL, g().state));
    return 0;
}

int GuiButton(Rectangle bounds, const char* text) {
    if (g().api)
        framed_box(BUTTON, g().state, bounds, text);
    return 0;
}

int GuiToggle(Rectangle bounds, const char* text, bool* active) {
    if (!g().api)
        return 0;
    const int state = g().state;
    const bool on = active && *active;
    // Disabled wins over active: a disabled toggle looks the same on or off.
    framed_box(TOGGLE, on && state != STATE_DISABLED ? STATE_PRESSED : state, bounds, text);
    return 0;
}

int GuiSpinner(Rectangle bounds, const char* text, int* value, int min, int max, bool /*edit*/) {
    if (!g().api)
        return 0;
    const int state = g().state;
    // The end buttons are square until they would take more than a quarter of the width each. At
    // 100 by 20 they are 20 wide and the box 60; at 60 by 20 they are 15 and the box 30.
    const float side = std::min(bounds.height, bounds.width / 4.0f);
    const Rectangle left{bounds.x, bounds.y, side, bounds.height};
    const Rectangle right{bounds.x + bounds.width - side, bounds.y, side, bounds.height};
    const Rectangle box{bounds.x + side, bounds.y, bounds.width - 2 * side, bounds.height};
    char number[16] = "";
    // Only the displayed number is clamped; the caller's value is not written. The inner max keeps
    // the upper bound from falling below the lower, which std::clamp does not allow.
    if (value)
        std::snprintf(number, sizeof number, "%d", std::clamp(*value, min, std::max(min, max)));
    fill(box, base(VALUEBOX, state));
    outline(VALUEBOX, box, border(VALUEBOX, state));
    text_in(box, number, TEXT_ALIGN_CENTER, 0, text_colour(VALUEBOX, state));
    framed_box(BUTTON, state, left, "<");
    framed_box(BUTTON, state, right, ">");
    // Like a label before the control.
    const Rectangle before{bounds.x - 1000.0f, bounds.y, 1000.0f, bounds.height};
    // The strip ends at the control's left edge, so right alignment puts the text just before it,
    // one padding away.
    text_in(before, text, TEXT_ALIGN_RIGHT, style(VALUEBOX, TEXT_PADDING),
            text_colour(LABEL, state));
    return 0;
}

int GuiSliderBar(Rectangle bounds, const char* text_left, const char* text_right, float* value,
                 float min, float max) {
    if (!g().api)
        return 0;
    const int state = g().state;
    fill(bounds, base(SLIDER, state));
    float t = 0.0f;
    // An empty or reversed range leaves the bar at zero length and avoids a division by zero. A
    // value of 30 in 0 to 120 gives 0.25.
    if (value && max > min)
        t = std::clamp((*value - min) / (max - min), 0.0f, 1.0f);
    const float inset = float(style(SLIDER, BORDER_WIDTH));
    // The bar fills the space inside the border: 102 wide with border 1 leaves 100, so 0.25 draws
    // 25 pixels.
    const Rectangle bar{bounds.x + inset, bounds.y + inset, (bounds.width - 2 * inset) * t,
                        bounds.height - 2 * inset};
    fill(bar, state == STATE_DISABLED ? border(SLIDER, state) : base(SLIDER, STATE_PRESSED));
    outline(SLIDER, bounds, border(SLIDER, state));
    const int pad = style(SLIDER, TEXT_PADDING);
    text_in(bounds, text_left, TEXT_ALIGN_LEFT, pad, text_colour(SLIDER, state));
    text_in(bounds, text_right, TEXT_ALIGN_RIGHT, pad, text_colour(SLIDER, state));
    return 0;
}

int GuiComboBox(Rectangle bounds, const char* text, int* active) {
    if (!g().api)
        return 0;
    const int state = g().state;
    int count = 0;
    const char* chosen = nullptr;
    std::size_t chosen_length = 0;
    const int index = active ? *active : 0;
    // Walks the options in place. The break skips the loop's increment, so the last option is
    // counted after the loop: "A;B;C" leaves with count 2 and becomes 3. Null or empty text counts
    // as one empty option.
    for (const char* at = text ? text : "";; ++count) {
        const char* end = std::strchr(at, ';');
        const std::size_t length = end ? std::size_t(end - at) : std::strlen(at);
        if (count == index) {
            chosen = at;
            chosen_length = length;
        }
        if (!end)
            break;
        at = end + 1;
    }
    count += 1;
    char shown[128] = "";
    // An option ends at a semicolon rather than a terminator, so it is copied out, cut to 127
    // bytes. An index outside the list leaves the box empty and hides the position.
    if (chosen) {
        const std::size_t n = std::min(chosen_length, sizeof shown - 1);
        std::memcpy(shown, chosen, n);
        shown[n] = '\0';
    }
    framed_box(COMBOBOX, state, bounds, shown);
    char place[24];
    // The index is zero-based but shown from one: index 1 of three options reads 2/3.
    std::snprintf(place, sizeof place, "%d/%d", index + 1, count);
    if (chosen)
        text_in(bounds, place, TEXT_ALIGN_RIGHT, style(COMBOBOX, TEXT_PADDING),
                text_colour(COMBOBOX, state));
    return 0;
}

int GuiStatusBar(Rectangle bounds, const char* text) {
    if (g().api)
        framed_box(STATUSBAR, g().state, bounds, text);
    return 0;
}

int GuiCheckBox(Rectangle bounds, const char* text, bool* checked) {
    RaylibApi* api = g().api;
    if (!api)
        return 0;
    // A local copy, so hovering changes the look of this box only and not the global state.
    int state = g().state;
    int clicked = 0;
    if (!g().locked && state != STATE_DISABLED) {
        const float mx = float(api->GetMouseX()), my = float(api->GetMouseY());
        // The right and bottom edges are excluded, so two boxes that share an edge never both
        // react.
        const bool inside = mx >= bounds.x && mx < bounds.x + bounds.width && my >= bounds.y &&
                            my < bounds.y + bounds.height;
        if (inside) {
            state = STATE_FOCUSED;
            if (api->IsMouseButtonPressed(hostlib::MOUSE_BUTTON_LEFT)) {
                // Flipped before the mark is drawn, so the new value shows at once. A click on a
                // null pointer still returns 1.
                if (checked)
                    *checked = !*checked;
                clicked = 1;
                state = STATE_PRESSED;
            }
        }
    }
    outline(CHECKBOX, bounds, border(CHECKBOX, state));
    if (checked && *checked) {
        // Leaves a 2 pixel gap inside the border: a box of 16 with border 1 gets a mark of 10.
        const float inset = float(style(CHECKBOX, BORDER_WIDTH)) + 2.0f;
        fill({bounds.x + inset, bounds.y + inset, bounds.width - 2 * inset,
              bounds.height - 2 * inset},
             text_colour(CHECKBOX, state));
    }
    // The label is drawn to the right of the box and lies outside the area that takes clicks.
    const Rectangle after{bounds.x + bounds.width, bounds.y, 1000.0f, bounds.height};
    text_in(after, text, TEXT_ALIGN_LEFT, style(CHECKBOX, TEXT_PADDING),
            text_colour(CHECKBOX, state));
    return clicked;
}

} // namespace halvane::gui

// A small immediate-mode control set in the manner of raygui, for the menu
// engine and the launcher: a style table, a lock, a global alpha and state,
// and a handful of controls in our own plain look. Everything is drawn through
// the function table the caller installs with GuiSetApi; with none installed
// nothing is drawn. Main thread only: the style, lock and state are global.
#pragma once

#include "host/hostlib/raylib_table.hpp"

namespace halvane::gui {

enum GuiControl {
    DEFAULT = 0,
    LABEL,
    BUTTON,
    TOGGLE,
    SLIDER,
    COMBOBOX,
    VALUEBOX,
    STATUSBAR,
    CHECKBOX,
};
inline constexpr int kGuiControls = 9;

// Properties every control has.
enum GuiControlProperty {
    BORDER_COLOR_NORMAL = 0,
    BASE_COLOR_NORMAL,
    TEXT_COLOR_NORMAL,
    BORDER_COLOR_FOCUSED,
    BASE_COLOR_FOCUSED,
    TEXT_COLOR_FOCUSED,
    BORDER_COLOR_PRESSED,
    BASE_COLOR_PRESSED,
    TEXT_COLOR_PRESSED,
    BORDER_COLOR_DISABLED,
    BASE_COLOR_DISABLED,
    TEXT_COLOR_DISABLED,
    BORDER_WIDTH,
    TEXT_PADDING,
    TEXT_ALIGNMENT,
};

// Properties of DEFAULT only.
enum GuiDefaultProperty {
    TEXT_SIZE = 16,
    TEXT_SPACING,
    LINE_COLOR,
    BACKGROUND_COLOR,
};
inline constexpr int kGuiProperties = 20;

enum GuiTextAlignment { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_CENTER, TEXT_ALIGN_RIGHT };

enum GuiState { STATE_NORMAL = 0, STATE_FOCUSED, STATE_PRESSED, STATE_DISABLED };

// The table every control draws through; null draws nothing.
void GuiSetApi(RaylibApi* api);
RaylibApi* GuiGetApi();

// Our default look for every property; the lock, alpha and state stay.
void GuiLoadStyleDefault();
// Colours are 0xRRGGBBAA. Setting a DEFAULT property below TEXT_SIZE sets it
// on every control too. Out-of-range controls or properties read 0 and ignore writes.
int GuiGetStyle(int control, int property);
void GuiSetStyle(int control, int property, int value);

// A locked control never reacts to the mouse.
void GuiLock();
void GuiUnlock();
bool GuiIsLocked();
// Scales the alpha of everything drawn; clamped to 0..1.
void GuiSetAlpha(float alpha);
void GuiSetState(int state);
int GuiGetState();

// Each returns 1 when it reacted to the mouse, else 0. Only GuiCheckBox reacts:
// unlocked and not disabled, a left click inside its box flips `checked`.
int GuiPanel(Rectangle bounds, const char* title); // title: a header bar
int GuiLabel(Rectangle bounds, const char* text);
int GuiButton(Rectangle bounds, const char* text);
int GuiToggle(Rectangle bounds, const char* text, bool* active);
int GuiSpinner(Rectangle bounds, const char* text, int* value, int min, int max, bool edit);
int GuiSliderBar(Rectangle bounds, const char* text_left, const char* text_right, float* value,
                 float min, float max);
int GuiComboBox(Rectangle bounds, const char* text, int* active); // options joined by ';'
int GuiStatusBar(Rectangle bounds, const char* text);
int GuiCheckBox(Rectangle bounds, const char* text, bool* checked);

// The header bar of a titled panel, in pixels, at the current text size.
int GuiPanelHeaderHeight();

} // namespace halvane::gui

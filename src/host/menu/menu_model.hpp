// The record behind the pause menu: section names, up to 64 rows, a cursor,
// a note and a message, and the callbacks the menu's owners install; with the
// free functions that open, navigate and edit it. Fixed-size, never allocates,
// knows nothing of drawing or of the emulator.
//
// The game layer writes section names and rows straight into the record, so
// the layout of MenuItem and MenuModel is fixed (pinned below). Because other
// code writes the record, every function reads `section_count` as clamped to
// 0..8 and `item_count` to 0..64, and checks `current_section`, `cursor` and
// each row's `section` before using them: a section outside 0..section_count-1
// has no rows, a cursor that names no row of its section selects nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace halvane {

class WindowBackend;

enum class MenuItemKind : std::int32_t {
    Toggle = 0,
    Int = 1,
    Float = 2,
    Choice = 3,
    Action = 4,
    None = 5, // an empty row
};

struct MenuItem {
    MenuItemKind kind;
    const char* label; // borrowed; null draws as an empty text
    std::uint8_t enabled;
    std::uint8_t visible;
    float min; // Int (truncated) and Float bounds
    float max;
    float step;                 // Int: truncated, at least 1; Float: 1.0 unless above 0
    const char* const* options; // Choice texts, borrowed
    std::int32_t option_count;
    std::int32_t value; // Toggle 0/1, Int value, Choice index
    float fvalue;       // Float value
    std::int32_t section;
};

struct MenuNavResult {
    std::int32_t changed = -1;   // the row whose value changed
    std::int32_t activated = -1; // the Action row activated
    std::uint8_t opened = 0;
    std::uint8_t closed = 0;
};

enum class MenuNav : std::int32_t { Up = 0, Down = 1, Left = 2, Right = 3, Activate = 4, Back = 5 };

struct MenuPick {
    std::int32_t item; // a row index
    std::uint8_t tapped;
};

constexpr std::int32_t kMenuMaxSections = 8;
constexpr std::int32_t kMenuMaxItems = 64;
constexpr std::int32_t kMenuNoteFrames = 90;
constexpr std::int32_t kMenuMessageFrames = 180;

struct MenuModel {
    const char* sections[kMenuMaxSections]; // borrowed
    std::int32_t section_count;
    MenuItem items[kMenuMaxItems];
    std::int32_t item_count;
    std::int32_t current_section;
    std::int32_t cursor; // position among the rows of current_section, hidden ones counted
    std::uint8_t open;
    std::uint8_t in_section; // false: the section list has the focus
    char note[48];
    std::int32_t note_frames;
    char message_title[48];
    char message_detail[96];
    std::int32_t message_frames;
    float backdrop_dim;
    float menu_alpha;
    std::uint8_t item_ids[kMenuMaxItems]; // the pause menu's id of each row; 0 for others
    std::uint16_t prev_keys;              // active-low GBA keys at the previous tick
    void (*extend)(void* ctx, MenuModel* model);
    void* extend_ctx;
    std::int32_t (*on_changed)(void* ctx, WindowBackend* backend, const MenuNavResult* result);
    void* on_changed_ctx;
    std::int32_t (*get_view)(void* ctx);
    void (*set_view)(void* ctx, std::int32_t mode);
    void* view_ctx;
    std::uint8_t view_available;
    std::int32_t save_slot;    // 1..9
    std::int32_t save_request; // slot to save into, 0 = none
    std::int32_t load_request; // slot to load, 0 = none
};

static_assert(std::is_standard_layout_v<MenuItem> && std::is_trivially_copyable_v<MenuItem>);
static_assert(sizeof(MenuItemKind) == 4);
static_assert(offsetof(MenuItem, kind) == 0);
static_assert(offsetof(MenuItem, label) == 8);
static_assert(offsetof(MenuItem, enabled) == 16);
static_assert(offsetof(MenuItem, visible) == 17);
static_assert(offsetof(MenuItem, min) == 20);
static_assert(offsetof(MenuItem, max) == 24);
static_assert(offsetof(MenuItem, step) == 28);
static_assert(offsetof(MenuItem, options) == 32);
static_assert(offsetof(MenuItem, option_count) == 40);
static_assert(offsetof(MenuItem, value) == 44);
static_assert(offsetof(MenuItem, fvalue) == 48);
static_assert(offsetof(MenuItem, section) == 52);
static_assert(sizeof(MenuItem) == 56 && alignof(MenuItem) == 8);

static_assert(std::is_standard_layout_v<MenuModel> && std::is_trivially_copyable_v<MenuModel>);
static_assert(offsetof(MenuModel, sections) == 0);
static_assert(offsetof(MenuModel, section_count) == 64);
static_assert(offsetof(MenuModel, items) == 72);
static_assert(offsetof(MenuModel, item_count) == 3656);
static_assert(offsetof(MenuModel, current_section) == 3660);
static_assert(offsetof(MenuModel, cursor) == 3664);
static_assert(offsetof(MenuModel, open) == 3668);
static_assert(offsetof(MenuModel, in_section) == 3669);
static_assert(offsetof(MenuModel, note) == 3670);
static_assert(offsetof(MenuModel, note_frames) == 3720);
static_assert(offsetof(MenuModel, message_title) == 3724);
static_assert(offsetof(MenuModel, message_detail) == 3772);
static_assert(offsetof(MenuModel, message_frames) == 3868);
static_assert(offsetof(MenuModel, backdrop_dim) == 3872);
static_assert(offsetof(MenuModel, menu_alpha) == 3876);
static_assert(offsetof(MenuModel, item_ids) == 3880);
static_assert(offsetof(MenuModel, prev_keys) == 3944);
static_assert(offsetof(MenuModel, extend) == 3952);
static_assert(offsetof(MenuModel, extend_ctx) == 3960);
static_assert(offsetof(MenuModel, on_changed) == 3968);
static_assert(offsetof(MenuModel, on_changed_ctx) == 3976);
static_assert(offsetof(MenuModel, get_view) == 3984);
static_assert(offsetof(MenuModel, set_view) == 3992);
static_assert(offsetof(MenuModel, view_ctx) == 4000);
static_assert(offsetof(MenuModel, view_available) == 4008);
static_assert(offsetof(MenuModel, save_slot) == 4012);
static_assert(offsetof(MenuModel, save_request) == 4016);
static_assert(offsetof(MenuModel, load_request) == 4020);
static_assert(sizeof(MenuModel) == 4024 && alignof(MenuModel) == 8);

static_assert(std::is_standard_layout_v<MenuNavResult> && sizeof(MenuNavResult) == 12);
static_assert(offsetof(MenuNavResult, activated) == 4 && offsetof(MenuNavResult, opened) == 8 &&
              offsetof(MenuNavResult, closed) == 9);
static_assert(std::is_standard_layout_v<MenuPick> && offsetof(MenuPick, tapped) == 4);

// Each returns a fresh result that reports only what happened.
MenuNavResult menu_open(MenuModel* model);   // at the section list; nothing when open
MenuNavResult menu_close(MenuModel* model);  // nothing when closed
MenuNavResult menu_toggle(MenuModel* model); // close when open, else open
// Nothing while closed. Up/Down at the section list do nothing while
// current_section is out of range; inside a section, nothing while the cursor
// names no row of it.
MenuNavResult menu_navigate(MenuModel* model, MenuNav code);
// The selected row: direction -1 steps back, any other forward.
MenuNavResult menu_step_item(MenuModel* model, std::int32_t direction, bool activate);
// A tap selects a usable row; a tap on the selected row steps or activates it.
MenuNavResult menu_pointer_select(MenuModel* model, const MenuPick* pick);

// Copies the row to the end of the table and answers its index; -1 and no
// change when the table is full.
std::int32_t menu_add_item(MenuModel* model, const MenuItem* item);
// `edges`: GBA keys in KEYINPUT order, 0 = newly pressed. False (out left
// alone) when none of B, A, Up, Down, Left, Right is newly pressed; out may be null.
bool menu_nav_code(std::uint32_t edges, MenuNav* out);

void menu_set_note(MenuModel* model, const char* text); // null or empty: hidden
void menu_set_message(MenuModel* model, const char* title, const char* detail);
void menu_set_fade(MenuModel* model, float dim, float alpha); // each clamped to 0..1, NaN 0

// Rows outside the table read 0 and ignore writes.
std::int32_t menu_item_value(const MenuModel* model, std::int32_t row);
float menu_item_float(const MenuModel* model, std::int32_t row);
void menu_set_item_value(MenuModel* model, std::int32_t row, std::int32_t value);
void menu_set_item_float(MenuModel* model, std::int32_t row, float fvalue);
bool menu_item_valid(const MenuModel* model, std::int32_t row);

// Row indices answer -1 for none.
std::int32_t menu_selected_item(const MenuModel* model);
std::int32_t menu_section_item_count(const MenuModel* model, std::int32_t section);
std::int32_t menu_section_item(const MenuModel* model, std::int32_t section, std::int32_t n);
std::int32_t menu_first_item(const MenuModel* model, std::int32_t section); // first usable row

} // namespace halvane

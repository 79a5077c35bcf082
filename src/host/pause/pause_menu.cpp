/*
 * Drives the menu from one table, kRows. Building filters the rows by what the backend and game
 * offer, reads each value and stores the row's id in `item_ids`, so later steps find a row's
 * meaning by id and not by position. Each tick takes results from the keys and from the menu's own
 * frame, and both go through pause_menu_apply(). A changed row is written to the backend, read
 * back and shown; an activated row closes the menu, leaves a save or load request, or reaches the
 * game's callback.
 */
#include "host/pause/pause_menu.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>

#include "host/backend/window_backend.hpp"
#include "host/menu/menu_model.hpp"

namespace halvane {
namespace {

// Index into the backend's capability flags; when that flag is off, rows marked ShaderEffects are
// left out.
constexpr std::size_t kShaderEffectsFlag = 4;

// The index of a text is the value handed to set_fullscreen_mode(), so reordering changes what a
// choice does.
const char* const kFullscreenOptions[] = {"Windowed", "Borderless", "Fullscreen"};
const char* const kViewOptions[] = {"Native", "Adaptive", "Fixed"};
// Index 0 is slot 1. Adding a slot also means raising the option count in kRows and the clamp in
// write_row().
const char* const kSlotOptions[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Tested while the rows are built, so a condition that changes later shows at the next build.
enum class Shown : std::uint8_t { Always, ShaderEffects, View };

// Rows of one section must stand together in kRows, because the builder remembers only the last
// section it opened.
struct RowEntry {
    const char* section;
    const char* label;
    MenuItemKind kind;
    float min, max, step;
    const char* const* options;
    std::int32_t option_count;
    PauseItemId id;
    Shown shown;
};

using K = MenuItemKind;
using Id = PauseItemId;

// The built-in content in menu order.
constexpr RowEntry kRows[] = {
    {"Display", "Fullscreen", K::Choice, 0, 0, 1, kFullscreenOptions, 3, Id::Fullscreen,
     Shown::Always},
    {"Display", "Window scale", K::Int, 1, 8, 1, nullptr, 0, Id::WindowScale, Shown::Always},
    {"Display", "Linear filter", K::Toggle, 0, 0, 1, nullptr, 0, Id::LinearFilter, Shown::Always},
    {"Display", "Sharp scaling", K::Toggle, 0, 0, 1, nullptr, 0, Id::SharpScaling, Shown::Always},
    {"Display", "Show FPS", K::Toggle, 0, 0, 1, nullptr, 0, Id::ShowFps, Shown::Always},
    {"Display", "View", K::Choice, 0, 0, 1, kViewOptions, 3, Id::View, Shown::View},
    {"Graphics", "LCD ghosting (frame blending)", K::Toggle, 0, 0, 1, nullptr, 0, Id::LcdGhosting,
     Shown::Always},
    {"Graphics", "Frame interpolation (experimental)", K::Toggle, 0, 0, 1, nullptr, 0,
     Id::FrameInterp, Shown::Always},
    {"Graphics", "Edge smoothing", K::Toggle, 0, 0, 1, nullptr, 0, Id::EdgeSmoothing,
     Shown::ShaderEffects},
    {"Graphics", "LCD", K::Toggle, 0, 0, 1, nullptr, 0, Id::Lcd, Shown::ShaderEffects},
    {"Graphics", "Pixel grid", K::Toggle, 0, 0, 1, nullptr, 0, Id::PixelGrid, Shown::ShaderEffects},
    {"Graphics", "Grid opacity", K::Float, 0, 1, 0.05f, nullptr, 0, Id::GridOpacity,
     Shown::ShaderEffects},
    {"Graphics", "LCD boost", K::Float, 1, 3, 0.05f, nullptr, 0, Id::LcdBoost,
     Shown::ShaderEffects},
    {"Graphics", "LCD dither", K::Float, 0, 2, 0.05f, nullptr, 0, Id::LcdDither,
     Shown::ShaderEffects},
    {"Graphics", "LCD deband", K::Float, 0, 16, 1, nullptr, 0, Id::LcdDeband, Shown::ShaderEffects},
    {"Audio", "Audio", K::Toggle, 0, 0, 1, nullptr, 0, Id::AudioEnabled, Shown::Always},
    {"Audio", "Volume", K::Int, 0, 100, 5, nullptr, 0, Id::Volume, Shown::Always},
    {"Save states", "Slot", K::Choice, 0, 0, 1, kSlotOptions, 9, Id::Slot, Shown::Always},
    {"Save states", "Save state", K::Action, 0, 0, 1, nullptr, 0, Id::SaveState, Shown::Always},
    {"Save states", "Load state", K::Action, 0, 0, 1, nullptr, 0, Id::LoadState, Shown::Always},
    {"Save states", "Resume game", K::Action, 0, 0, 1, nullptr, 0, Id::Resume, Shown::Always},
    {"Assist", "Fast-forward speed", K::Int, 2, 10, 1, nullptr, 0, Id::FastForward, Shown::Always},
};

std::int32_t clamp_i32(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Rows other code wrote may leave `item_count` anywhere.
bool row_exists(const MenuModel* m, std::int32_t row) {
    return row >= 0 && row < kMenuMaxItems && row < m->item_count;
}

bool shown(Shown when, const MenuModel* m, const BackendCapabilities& caps) {
    switch (when) {
    case Shown::Always:
        return true;
    case Shown::ShaderEffects:
        return caps.flags[kShaderEffectsFlag];
    case Shown::View:
        // A game that can set a view but not report it gets no View row.
        return m->get_view != nullptr && m->view_available != 0;
    }
    return false;
}

// The section a new name gets: appended while there is room, else the last.
std::int32_t add_section(MenuModel* m, const char* name) {
    if (m->section_count < kMenuMaxSections) {
        m->sections[m->section_count] = name;
        return m->section_count++;
    }
    return kMenuMaxSections - 1;
}

// The mode the View row shows; a mode it has no option for shows as native.
std::int32_t view_mode(const MenuModel* m) {
    // Calls the reader unchecked, so callers test `get_view` first.
    const std::int32_t mode = m->get_view(m->view_ctx);
    return mode >= 0 && mode <= 2 ? mode : 0;
}

struct RowValue {
    std::int32_t value = 0;
    float fvalue = 0.0f;
};

// What the backend reports now for a built-in row.
RowValue backend_value(Id id, const MenuModel* m, WindowBackend* b, const FxSettings& fx) {
    // `fx` comes from the caller so that a build reads the settings once for all rows.
    Video& video = *b->video();
    switch (id) {
    case Id::Fullscreen:
        return {video.fullscreen_mode()};
    case Id::WindowScale:
        return {video.window_scale()};
    case Id::LinearFilter:
        return {video.linear_filter() ? 1 : 0};
    case Id::SharpScaling:
        return {fx.sharp_scaling ? 1 : 0};
    case Id::ShowFps:
        return {video.show_fps() ? 1 : 0};
    case Id::LcdGhosting:
        // Strength is reduced to on or off: 0.4 shows as on, and write_fx() later stores just 1 or
        // 0.
        return {fx.ghosting != 0.0f ? 1 : 0};
    case Id::FrameInterp:
        return {fx.frame_interp ? 1 : 0};
    case Id::EdgeSmoothing:
        return {fx.edge_smoothing ? 1 : 0};
    case Id::Lcd:
        return {fx.lcd ? 1 : 0};
    case Id::PixelGrid:
        return {fx.pixel_grid ? 1 : 0};
    case Id::GridOpacity:
        return {0, fx.grid_alpha};
    case Id::LcdBoost:
        return {0, fx.boost};
    case Id::LcdDither:
        return {0, fx.dither};
    case Id::LcdDeband:
        return {0, fx.deband};
    case Id::AudioEnabled:
        return {b->audio()->enabled() ? 1 : 0};
    case Id::Volume:
        return {b->audio()->volume()};
    case Id::View:
        return {m->get_view != nullptr ? view_mode(m) : 0};
    case Id::Slot:
        // Slots count from 1 and option indices from 0: slot 3 is index 2, the text "3".
        return {m->save_slot - 1};
    case Id::FastForward:
        return {b->input()->fast_forward_multiplier()};
    case Id::Resume:
    case Id::SaveState:
    case Id::LoadState:
        break;
    }
    return {};
}

// The effect field a row edits in the whole-record settings; false for rows
// that edit no effect.
bool write_fx(Id id, const MenuItem& row, FxSettings& fx) {
    const bool on = row.value != 0;
    switch (id) {
    case Id::SharpScaling:
        fx.sharp_scaling = on;
        return true;
    case Id::LcdGhosting:
        fx.ghosting = on ? 1.0f : 0.0f;
        return true;
    case Id::FrameInterp:
        fx.frame_interp = on;
        return true;
    case Id::EdgeSmoothing:
        fx.edge_smoothing = on;
        return true;
    case Id::Lcd:
        fx.lcd = on;
        return true;
    case Id::PixelGrid:
        fx.pixel_grid = on;
        return true;
    case Id::GridOpacity:
        fx.grid_alpha = row.fvalue;
        return true;
    case Id::LcdBoost:
        fx.boost = row.fvalue;
        return true;
    case Id::LcdDither:
        fx.dither = row.fvalue;
        return true;
    case Id::LcdDeband:
        fx.deband = row.fvalue;
        return true;
    default:
        return false;
    }
}

// Writes the row's new value to the backend; false for rows it has no write for.
bool write_row(Id id, MenuModel* m, WindowBackend* b, const MenuItem& row) {
    Video& video = *b->video();
    const bool on = row.value != 0;
    // Settings are replaced as a whole, so start from the current record and alter one field; a
    // blank one would reset the other effects.
    FxSettings fx = b->fx()->settings();
    if (write_fx(id, row, fx)) {
        // The backend keeps linear filtering and sharp scaling apart.
        if (id == Id::SharpScaling && on && video.linear_filter())
            video.set_linear_filter(false);
        b->fx()->set_settings(fx);
        return true;
    }
    switch (id) {
    case Id::Fullscreen:
        video.set_fullscreen_mode(row.value);
        return true;
    case Id::WindowScale:
        // The backend takes a difference: going from scale 3 to 5 passes 2.
        video.step_window_scale(row.value - video.window_scale());
        return true;
    case Id::LinearFilter:
        video.set_linear_filter(on);
        return true;
    case Id::ShowFps:
        video.set_show_fps(on);
        return true;
    case Id::AudioEnabled:
        b->audio()->set_enabled(on);
        return true;
    case Id::Volume:
        b->audio()->set_volume(row.value);
        return true;
    case Id::View:
        // Counts as written even without a writer, so apply_change() shows the reader's mode
        // again.
        if (m->set_view != nullptr)
            m->set_view(m->view_ctx, row.value);
        return true;
    case Id::Slot:
        // Reverses the offset in backend_value(): index 2 stores slot 3.
        m->save_slot = clamp_i32(row.value + 1, 1, 9);
        return true;
    case Id::FastForward:
        b->input()->set_fast_forward_multiplier(row.value);
        return true;
    // Actions and rows added by others, with id 0, end here; apply_change() then leaves their
    // value alone.
    default:
        return false;
    }
}

// The row index must already be checked, as pause_menu_apply() does, since it goes straight into
// the arrays.
void apply_change(MenuModel* m, WindowBackend* b, const MenuNavResult* r) {
    const std::int32_t row = r->changed;
    const Id id = static_cast<Id>(m->item_ids[row]);
    if (write_row(id, m, b, m->items[row])) {
        // Read back after the write, so a value the backend limits or refuses shows as it really
        // stands.
        RowValue now = backend_value(id, m, b, b->fx()->settings());
        // Without a view reader the row keeps what was written.
        if (id == Id::View && m->get_view == nullptr)
            now.value = m->items[row].value;
        if (m->items[row].kind == MenuItemKind::Float)
            menu_set_item_float(m, row, now.fvalue);
        else
            menu_set_item_value(m, row, now.value);
        if (id == Id::SharpScaling)
            pause_menu_sharp_note(b, m);
    }
    // Also reached for rows write_row() turned down, which is how added rows report their changes.
    if (m->on_changed != nullptr) {
        // Set first so that the callback may replace it.
        menu_set_note(m, "Saved");
        m->on_changed(m->on_changed_ctx, b, r);
    }
}

void apply_activation(MenuModel* m, WindowBackend* b, const MenuNavResult* r) {
    const std::int32_t row = r->activated;
    if (!row_exists(m, row))
        return;
    switch (static_cast<Id>(m->item_ids[row])) {
    case Id::Resume:
        menu_close(m);
        break;
    case Id::SaveState:
        m->save_request = m->save_slot;
        menu_close(m);
        break;
    case Id::LoadState:
        m->load_request = m->save_slot;
        menu_close(m);
        break;
    default:
        if (m->on_changed != nullptr)
            m->on_changed(m->on_changed_ctx, b, r);
        break;
    }
}

} // namespace

void build_pause_menu(MenuModel* model, WindowBackend* backend) {
    // Clears the front of the model up to and including `menu_alpha`. What is declared after it
    // survives this step, so the order of fields in MenuModel matters: a field that must persist
    // belongs behind that point.
    std::memset(model, 0, offsetof(MenuModel, menu_alpha) + sizeof model->menu_alpha);
    // Defaults for the whole array, so a row that `extend` writes straight into it starts enabled,
    // visible and with step 1.
    for (MenuItem& item : model->items) {
        item.kind = MenuItemKind::None;
        item.enabled = 1;
        item.visible = 1;
        item.step = 1.0f;
    }
    model->menu_alpha = 1.0f;
    std::memset(model->item_ids, 0, sizeof model->item_ids);

    const BackendCapabilities caps = backend->capabilities();
    const FxSettings fx = backend->fx()->settings();
    const char* last_section = nullptr;
    std::int32_t section = 0;
    for (const RowEntry& entry : kRows) {
        if (!shown(entry.shown, model, caps))
            continue;
        // A section opens with its first shown row, so one whose rows are all hidden leaves no
        // empty heading.
        if (entry.section != last_section) {
            section = add_section(model, entry.section);
            last_section = entry.section;
        }
        const RowValue now = backend_value(entry.id, model, backend, fx);
        MenuItem item{};
        item.kind = entry.kind;
        item.label = entry.label;
        item.enabled = 1;
        item.visible = 1;
        item.min = entry.min;
        item.max = entry.max;
        item.step = entry.step;
        item.options = entry.options;
        item.option_count = entry.option_count;
        item.value = now.value;
        item.fvalue = now.fvalue;
        item.section = section;
        const std::int32_t row = menu_add_item(model, &item);
        // A negative result means the row was not added, so there is no slot to label.
        if (row >= 0)
            model->item_ids[row] = static_cast<std::uint8_t>(entry.id);
    }

    // Runs after the built-in rows, so the game sees them and can add to or change them.
    if (model->extend != nullptr)
        model->extend(model->extend_ctx, model);
    pause_menu_sharp_note(backend, model);
}

void pause_menu_open(MenuModel* model, WindowBackend* backend) {
    build_pause_menu(model, backend);
    menu_open(model);
}

void pause_menu_close(MenuModel* model) {
    menu_close(model);
}

void pause_menu_toggle(MenuModel* model, WindowBackend* backend) {
    if (model->open)
        menu_close(model);
    else
        pause_menu_open(model, backend);
}

void pause_menu_tick(MenuModel* model, WindowBackend* backend, const HostFrameInput* input,
                     const MenuPointer* pointer) {
    // Kept while closed too, so a key held as the menu opens does not act.
    const std::uint16_t keys = input->raw_keys;
    const std::uint16_t prev = model->prev_keys;
    model->prev_keys = keys;
    if (model->open) {
        // 0 means pressed. A bit ends up 0 only if it was 1 last frame and is 0 now: 0x3FF then
        // 0x3FE gives 0x3FE, one new press, while holding 0x3FE gives 0x3FF, no press. The mask
        // keeps the ten key bits.
        const std::uint32_t edges = (~std::uint32_t{prev} | keys) & 0x3FFu;
        MenuNav code;
        if (menu_nav_code(edges, &code)) {
            const MenuNavResult r = menu_navigate(model, code);
            pause_menu_apply(model, backend, &r);
        }
    }
    if (model->note_frames > 0)
        --model->note_frames;
    if (model->message_frames > 0)
        --model->message_frames;
    // Comes after the key step, so it sees rows with this frame's key changes already in; a change
    // it reports itself is applied once it returns.
    const MenuNavResult r = backend->menu()->frame(*model, *pointer);
    pause_menu_apply(model, backend, &r);
}

// A changed row wins over an activation; a `changed` beyond the last row is dropped.
void pause_menu_apply(MenuModel* model, WindowBackend* backend, const MenuNavResult* result) {
    if (result->changed < 0)
        apply_activation(model, backend, result);
    else if (row_exists(model, result->changed))
        apply_change(model, backend, result);
}

void pause_menu_sharp_note(WindowBackend* backend, MenuModel* model) {
    if (!backend->fx()->settings().sharp_scaling)
        return;
    Video& video = *backend->video();
    int gw = 0, gh = 0, ww = 0, wh = 0;
    video.surface_size(&gw, &gh);
    // Sizes below 1 would bring divisions by zero further down.
    if (!video.window_size(&ww, &wh) || gw < 1 || gh < 1 || ww < 1 || wh < 1)
        return;
    // The largest fit of the surface's reduced aspect ratio into the window.
    const int g = std::gcd(gw, gh);
    // A 240 by 160 surface has g = 80 and ratio 3 by 2. A 1000 by 700 window gives k = min(333,
    // 350) = 333, a picture of 999 by 666.
    const int aw = gw / g, ah = gh / g;
    const int k = std::min(ww / aw, wh / ah);
    if (k < 1)
        return;
    // A multiple of g means a whole multiple of the surface: a 960 by 640 window gives k = 320 = 4
    // * 80, exactly four times its size.
    if (k % g == 0) {
        menu_set_note(model, "Sharp scaling: inert at exact scale");
        return;
    }
    // Whole multiples that fit in the picture: 999 by 666 holds 4, so no note, while a 400 by 300
    // window gives 399 by 266 and just 1.
    const int whole = std::min(aw * k / gw, ah * k / gh);
    if (whole <= 1)
        menu_set_note(model, "Sharp scaling: window too small to engage");
}

} // namespace halvane

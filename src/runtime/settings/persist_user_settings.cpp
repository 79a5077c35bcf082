/*
 * Finds menu rows by their label text, copies their values into the settings record, saves it and
 * passes the change on. A row the menu lacks leaves its field alone, so the older value is what
 * gets saved. The labels are the only link between row and field: one reworded on just one side
 * stops that setting from being stored, with no error. The outcome of the save is held until the
 * next handler has run.
 */
#include "runtime/settings/persist_user_settings.hpp"

#include <cstring>

#include "host/backend/window_backend.hpp"
#include "host/ini/settings_ini.hpp"
#include "host/menu/menu_model.hpp"

namespace halvane {
namespace {

// The first row carrying exactly `label`, or -1.
std::int32_t find_row(const MenuModel& menu, const char* label) {
    // Forced into 0..kMenuMaxItems, so a wrong count cannot send the loop past that many rows.
    const std::int32_t count = menu.item_count < 0               ? 0
                               : menu.item_count > kMenuMaxItems ? kMenuMaxItems
                                                                 : menu.item_count;
    for (std::int32_t row = 0; row < count; ++row)
        if (menu.items[row].label != nullptr && std::strcmp(menu.items[row].label, label) == 0)
            return row;
    return -1;
}

// The menu rows carry their own bounds, so values are taken as they are.
struct RowCopy {
    const MenuModel& menu;

    // Answers whether the row exists, which lets the view width depend on a view mode just read.
    bool take(const char* label, std::int32_t& field) const {
        const std::int32_t row = find_row(menu, label);
        if (row >= 0)
            field = menu_item_value(&menu, row);
        return row >= 0;
    }
    void take_flag(const char* label, std::uint8_t& field) const {
        const std::int32_t row = find_row(menu, label);
        if (row >= 0)
            field = menu_item_value(&menu, row) != 0 ? 1 : 0;
    }
    void take_float(const char* label, float& field) const {
        const std::int32_t row = find_row(menu, label);
        if (row >= 0)
            field = menu_item_float(&menu, row);
    }
};

// The fields change in memory before the file is written, so they hold for the run even when
// saving fails.
void copy_menu_values(const MenuModel& menu, const std::int32_t* view_width, UserSettings& s) {
    const RowCopy rows{menu};
    rows.take("Fullscreen", s.fullscreen);
    rows.take("Window scale", s.scale);
    rows.take_flag("Linear filter", s.linear_filter);
    rows.take_flag("Show FPS", s.show_fps);
    rows.take_flag("Audio", s.audio_enabled);
    rows.take("Volume", s.volume);
    const std::int32_t blend = find_row(menu, "LCD ghosting (frame blending)");
    if (blend >= 0)
        s.frame_blend = menu_item_value(&menu, blend) != 0 ? 1.0f : 0.0f;
    rows.take_flag("Frame interpolation (experimental)", s.frame_interp);
    rows.take_flag("LCD", s.lcd_shader);
    rows.take_float("LCD boost", s.lcd_boost);
    rows.take_float("LCD dither", s.lcd_dither);
    rows.take_float("LCD deband", s.lcd_deband);
    rows.take_flag("Pixel grid", s.lcd_border);
    rows.take_float("Grid opacity", s.lcd_grid_alpha);
    rows.take_flag("Sharp scaling", s.sharp_filter);
    rows.take_flag("Edge smoothing", s.edge_smoothing);
    // take stores the new mode before it is tested. Only mode 2 records the live width: a width of
    // 360 is stored as 360, while modes 0 and 1 keep the earlier stored width.
    if (rows.take("View", s.view_mode) && s.view_mode == 2 && view_width != nullptr &&
        *view_width > 0)
        s.view_width = *view_width;
    // Comes from the menu itself rather than from a row, so it is copied on every change.
    s.state_slot = menu.save_slot;
    rows.take("Fast-forward speed", s.fast_forward_multiplier);
}

} // namespace

std::int32_t persist_user_settings(void* context, WindowBackend* backend,
                                   const MenuNavResult* result) {
    auto* ctx = static_cast<SettingsPersistContext*>(context);
    // Without a record or a menu nothing is saved and the next handler is not called either.
    if (ctx == nullptr || ctx->settings == nullptr || ctx->menu == nullptr)
        return 0;
    UserSettings& s = *ctx->settings;
    copy_menu_values(*ctx->menu, ctx->current_view_width, s);
    const bool saved = save_settings_ini(ctx->config_dir.c_str(), s);
    if (backend != nullptr)
        if (Audio* audio = backend->audio())
            audio->set_enabled(s.audio_enabled != 0);
    std::int32_t answer = 0;
    if (ctx->next_on_changed != nullptr)
        answer = ctx->next_on_changed(ctx->next_on_changed_context, ctx->menu, result);
    // After the game's handler, so no note of its own hides the failure.
    if (!saved)
        menu_set_note(ctx->menu, kSettingsNotSavedNote);
    return answer;
}

} // namespace halvane

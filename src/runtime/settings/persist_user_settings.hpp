// The pause menu's change callback: the menu's values copied back into the
// settings record, "config.ini" rewritten, the sound switched and the change
// handed on to the game.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/settings/user_settings.hpp"

namespace halvane {

class WindowBackend;
struct MenuModel;
struct MenuNavResult;
struct ViewModeState;

struct SettingsPersistContext {
    UserSettings* settings = nullptr;
    MenuModel* menu = nullptr;
    std::string config_dir;                           // holds "config.ini"
    const std::int32_t* current_view_width = nullptr; // the run's adaptive view width
    ViewModeState* view_mode = nullptr;               // not read here
    std::int32_t (*next_on_changed)(void* context, const MenuModel* menu,
                                    const MenuNavResult* result) = nullptr;
    void* next_on_changed_context = nullptr;
};

// The menu's note when "config.ini" could not be rewritten.
inline constexpr const char kSettingsNotSavedNote[] = "Settings not saved";

// Installed as MenuModel::on_changed with a SettingsPersistContext as its
// context. Answers what next_on_changed answers, or 0 without one. A file that
// cannot be written still lets the rest happen, and then sets the menu's note
// to kSettingsNotSavedNote.
std::int32_t persist_user_settings(void* context, WindowBackend* backend,
                                   const MenuNavResult* result);

} // namespace halvane

/*
 * Stashes a pointer to the caller's menu model, not a copy, when the window and engine are ready.
 * Each frame clears the previous pointer first and returns a default navigation result.
 */
#include "host/backend/raylib_backend_state.hpp"
#include "host/menu/menu_model.hpp"
#include "host/overlay/host_overlay.hpp"

namespace halvane {

bool RaylibBackend::MenuImpl::available() {
    return s_->menu_engine && s_->menu_engine->available();
}

MenuNavResult RaylibBackend::MenuImpl::frame(const MenuModel& model,
                                             const MenuPointer& /*pointer*/) {
    State& s = *s_;
    s.stashed_menu = nullptr;
    s.menu_open = model.open != 0;
    if (s.open && s.api->IsWindowReady() && available())
        s.stashed_menu = &model;
    return MenuNavResult{};
}

} // namespace halvane

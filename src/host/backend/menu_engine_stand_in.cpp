// Until the menu engines are built: the backend gets no engine, so a stashed
// menu is not drawn.
#include "host/backend/raylib_backend_state.hpp"

namespace halvane {

std::unique_ptr<MenuEngine> make_raygui_menu_engine() {
    return nullptr;
}

} // namespace halvane

// An open pause menu drawn by the real window library and read back, for a
// person to look at (the tool writes it as PNG) and for the window tests.
#pragma once

#include "host/menu/menu_model.hpp"

#include <cstdint>
#include <vector>

namespace halvane {

// A menu entered at its first section, with rows of every kind, a disabled
// and a hidden row, a note and a message.
MenuModel sample_menu();

struct MenuSnapshot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows from the top
};

// Opens a width x height window, draws `model` with the control-set engine
// over a plain background, reads the picture back and closes the window.
// False when no window opened.
bool draw_menu_snapshot(const MenuModel& model, int width, int height, MenuSnapshot* out);

} // namespace halvane

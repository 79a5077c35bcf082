// The pause menu's "Cheats" section: one toggle, "No Laws", that mirrors the
// game layer's cheat flag. The menu's owner calls extend when it builds the
// menu and apply after each change.
#pragma once

#include <cstdint>

namespace halvane {
struct MenuModel;
struct MenuNavResult;
} // namespace halvane

namespace zeth {

// Nothing when all sections are taken; a full row table keeps the section
// without its row.
void cheats_menu_extend(void* context, halvane::MenuModel* model);
// Reads the first "No Laws" row back into the flag; without one the flag
// stays. Answers 0.
std::int32_t cheats_menu_apply(void* context, const halvane::MenuModel* model,
                               const halvane::MenuNavResult* result);

} // namespace zeth

/*
 * Adds a section with one toggle row to a menu model, and later copies that row's value back into
 * the game layer's flag. The label text is the only link between the two directions: the row is
 * created with it and found again by it.
 */
#include "game/cheats_menu.hpp"

#include <algorithm>
#include <cstring>

#include "game/game_frame.hpp"
#include "host/menu/menu_model.hpp"

namespace zeth {
namespace {

constexpr const char kCheatsSection[] = "Cheats";
constexpr const char kNoLawsLabel[] = "No Laws";

} // namespace

void cheats_menu_extend(void*, halvane::MenuModel* model) {
    // Counts outside the table are the model's to clamp, never to index with.
    if (model->section_count < 0 || model->section_count > halvane::kMenuMaxSections - 1)
        return;
    // The old count is the new section's index: with three sections present it is 3, and the row
    // carries the same 3.
    const std::int32_t section = model->section_count;
    model->sections[section] = kCheatsSection;
    ++model->section_count;

    halvane::MenuItem item{};
    item.kind = halvane::MenuItemKind::Toggle;
    item.label = kNoLawsLabel;
    item.visible = 1;
    item.enabled = 1;
    item.min = 0.0f;
    item.max = 0.0f;
    item.step = 1.0f;
    item.options = nullptr;
    item.option_count = 0;
    item.value = g_game_layer.no_laws ? 1 : 0;
    item.fvalue = 0.0f;
    item.section = section;
    halvane::menu_add_item(model, &item);
}

std::int32_t cheats_menu_apply(void*, const halvane::MenuModel* model,
                               const halvane::MenuNavResult*) {
    // The smaller number bounds the loop, so a count above the table's size never reads past it.
    const std::int32_t count = std::min(model->item_count, halvane::kMenuMaxItems);
    for (std::int32_t i = 0; i < count; ++i) {
        const char* label = model->items[i].label;
        if (label != nullptr && std::strcmp(label, kNoLawsLabel) == 0) {
            g_game_layer.no_laws = halvane::menu_item_value(model, i) != 0;
            break;
        }
    }
    return 0;
}

} // namespace zeth

/*
 * Drives a two-level menu, a list of sections and the rows inside one, held entirely in the
 * caller's MenuModel. menu_navigate moves current_section while in_section is 0 and cursor while
 * it is set, and leaves changes of a row's value to menu_step_item. The cursor counts rows within
 * its section, whereas items holds the rows of all sections together, so menu_section_item and
 * position_in_section convert between the two. Value changes, activations, opening and closing are
 * reported in a MenuNavResult; plain cursor moves are not.
 */
#include "host/menu/menu_model.hpp"

#include <cmath>
#include <cstring>

namespace halvane {
namespace {

std::int32_t clamp_i32(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Counts as other code may have written them.
std::int32_t section_count(const MenuModel* m) {
    return clamp_i32(m->section_count, 0, kMenuMaxSections);
}
std::int32_t item_count(const MenuModel* m) {
    return clamp_i32(m->item_count, 0, kMenuMaxItems);
}

bool section_exists(const MenuModel* m, std::int32_t section) {
    return section >= 0 && section < section_count(m);
}

// Rows that fail this still take up a position in their section; the walks step over them.
bool usable(const MenuItem& item) {
    return item.visible != 0 && item.enabled != 0;
}

// Position of `row` among the rows of `section`; -1 when it is not one of them.
std::int32_t position_in_section(const MenuModel* m, std::int32_t section, std::int32_t row) {
    if (!section_exists(m, section) || !menu_item_valid(m, row) || m->items[row].section != section)
        return -1;
    // Hidden and disabled rows are counted too, to match menu_section_item. With rows in sections
    // 0, 1, 0, 0, row 3 has position 2 in section 0.
    std::int32_t pos = 0;
    for (std::int32_t i = 0; i < row; ++i)
        pos += m->items[i].section == section;
    return pos;
}

bool has_usable_row(const MenuModel* m, std::int32_t section) {
    return menu_first_item(m, section) >= 0;
}

// A float truncated toward zero into the int range; NaN gives 0.
std::int64_t truncate_saturated(float f) {
    if (std::isnan(f))
        return 0;
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined. As a float 2147483647 rounds up to 2147483648, so every value below it fits.
    if (f >= 2147483647.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<std::int64_t>(f);
}

// Copies at most `capacity` - 1 characters and clears the rest.
void copy_text(char* dst, std::size_t capacity, const char* src) {
    // Clearing the whole buffer first supplies the terminator, and a null source leaves the text
    // empty.
    std::memset(dst, 0, capacity);
    for (std::size_t i = 0; src != nullptr && i + 1 < capacity && src[i] != '\0'; ++i)
        dst[i] = src[i];
}

// The row must already be known to be valid and usable. `changed` is set when the stored value
// really moves, so a step against a bound reports nothing.
void step_row(MenuModel* m, std::int32_t row, bool backward, bool activate, MenuNavResult* r) {
    MenuItem& item = m->items[row];
    switch (item.kind) {
    case MenuItemKind::Toggle:
        item.value = item.value == 0 ? 1 : 0;
        r->changed = row;
        break;
    case MenuItemKind::Int: {
        // The step loses its fraction and is at least 1: 2.9 steps by 2 and 0.5 by 1.
        std::int64_t s = truncate_saturated(item.step);
        if (s < 1)
            s = 1;
        // Computed in 64 bits so that a step near the int limits cannot overflow before it is
        // clamped. Value 95 with step 10 and max 100 gives 105, then 100.
        std::int64_t v = backward ? std::int64_t{item.value} - s : std::int64_t{item.value} + s;
        const std::int64_t lo = truncate_saturated(item.min);
        const std::int64_t hi = truncate_saturated(item.max);
        if (v < lo)
            v = lo;
        else if (v > hi)
            v = hi;
        if (v != item.value) {
            item.value = static_cast<std::int32_t>(v);
            r->changed = row;
        }
        break;
    }
    case MenuItemKind::Float: {
        // A zero, negative or NaN step fails the comparison and becomes 1.
        const float s = item.step > 0.0f ? item.step : 1.0f;
        float v = backward ? item.fvalue - s : item.fvalue + s;
        // fmax/fmin pass over a NaN operand, so a NaN value lands on a bound.
        v = std::fmin(item.max, std::fmax(item.min, v));
        if (v != item.fvalue || std::isnan(v) || std::isnan(item.fvalue)) {
            item.fvalue = v;
            r->changed = row;
        }
        break;
    }
    case MenuItemKind::Choice: {
        const std::int64_t n = item.option_count;
        if (n < 1)
            break;
        // The remainder keeps the sign of the value, so -1 with 4 options gives -1 and is lifted
        // to 3. From there a forward step wraps to 0 and a backward one gives 2.
        std::int64_t c = item.value % n;
        if (c < 0)
            c += n;
        c = backward ? (c - 1 + n) % n : (c + 1) % n;
        if (c != item.value) {
            item.value = static_cast<std::int32_t>(c);
            r->changed = row;
        }
        break;
    }
    case MenuItemKind::Action:
        // Left and Right arrive with `activate` false, so they cannot trigger an action.
        if (activate)
            r->activated = row;
        break;
    default:
        break;
    }
}

// The walk over the section list: the next section in direction d with a
// usable row, wrapping; nothing when none has one.
void walk_sections(MenuModel* m, std::int32_t d) {
    const std::int32_t count = section_count(m);
    if (!section_exists(m, m->current_section))
        return;
    std::int32_t s = m->current_section;
    for (std::int32_t i = 0; i < count; ++i) {
        // Adding count keeps the operand from going negative: from section 0 of 5, upward gives (0
        // - 1 + 5) % 5 = 4. The last pass returns to the start, so a lone usable section stays
        // selected.
        s = (s + d + count) % count;
        if (has_usable_row(m, s)) {
            m->current_section = s;
            return;
        }
    }
}

// The walk inside a section: the next usable row in direction d, wrapping.
void walk_rows(MenuModel* m, std::int32_t d) {
    const std::int32_t n = menu_section_item_count(m, m->current_section);
    if (n == 0 || m->cursor < 0 || m->cursor >= n)
        return;
    std::int32_t c = m->cursor;
    for (std::int32_t i = 0; i < n; ++i) {
        c = (c + d + n) % n;
        // The lookup cannot give -1 here, since c stays below n and n counted the same rows.
        if (usable(m->items[menu_section_item(m, m->current_section, c)])) {
            m->cursor = c;
            return;
        }
    }
}

} // namespace

MenuNavResult menu_open(MenuModel* model) {
    MenuNavResult r;
    if (model->open != 0)
        return r;
    r.opened = 1;
    model->open = 1;
    model->in_section = 0;
    model->cursor = 0;
    const std::int32_t count = section_count(model);
    if (count == 0) {
        model->current_section = 0;
        return r;
    }
    // current_section survives closing, so the menu reopens where it was left; the clamp covers a
    // section list that has since become shorter.
    std::int32_t s = clamp_i32(model->current_section, 0, count - 1);
    model->current_section = s;
    // Starts with the section itself, then tries the following ones with wrapping. If none has a
    // usable row, the clamped section stays.
    for (std::int32_t i = 0; i < count; ++i, s = (s + 1) % count) {
        if (has_usable_row(model, s)) {
            model->current_section = s;
            break;
        }
    }
    return r;
}

MenuNavResult menu_close(MenuModel* model) {
    MenuNavResult r;
    if (model->open == 0)
        return r;
    r.closed = 1;
    model->open = 0;
    model->in_section = 0;
    model->cursor = 0;
    return r;
}

MenuNavResult menu_toggle(MenuModel* model) {
    return model->open != 0 ? menu_close(model) : menu_open(model);
}

MenuNavResult menu_navigate(MenuModel* model, MenuNav code) {
    MenuNavResult r;
    if (model->open == 0)
        return r;
    const bool inside = model->in_section != 0;
    switch (code) {
    case MenuNav::Up:
    case MenuNav::Down: {
        const std::int32_t d = code == MenuNav::Up ? -1 : 1;
        if (inside)
            walk_rows(model, d);
        else
            walk_sections(model, d);
        break;
    }
    case MenuNav::Left:
    case MenuNav::Right:
        // In the section list Left and Right do nothing.
        if (inside)
            r = menu_step_item(model, code == MenuNav::Left ? -1 : 1, false);
        break;
    case MenuNav::Activate:
        if (inside) {
            r = menu_step_item(model, 1, true);
        } else {
            const std::int32_t first = menu_first_item(model, model->current_section);
            // A section without a usable row cannot be entered. Otherwise the cursor lands on the
            // first usable row, converted from an items index to a position.
            if (first >= 0) {
                model->in_section = 1;
                model->cursor = position_in_section(model, model->current_section, first);
            }
        }
        break;
    case MenuNav::Back:
        // Back goes up one level at a time: from the rows to the section list, and from there out
        // of the menu.
        if (inside) {
            model->in_section = 0;
            model->cursor = 0;
        } else {
            model->open = 0;
            r.closed = 1;
        }
        break;
    default:
        break;
    }
    return r;
}

MenuNavResult menu_step_item(MenuModel* model, std::int32_t direction, bool activate) {
    MenuNavResult r;
    const std::int32_t row = menu_selected_item(model);
    // The selected row can have been hidden or disabled since the cursor reached it, so it is
    // tested again before it is changed.
    if (row < 0 || !usable(model->items[row]))
        return r;
    // Just -1 means backward; any other direction steps forward.
    step_row(model, row, direction == -1, activate, &r);
    return r;
}

MenuNavResult menu_pointer_select(MenuModel* model, const MenuPick* pick) {
    MenuNavResult r;
    if (model->open == 0 || pick->tapped == 0 || !menu_item_valid(model, pick->item) ||
        !usable(model->items[pick->item]))
        return r;
    // Tested before the selection moves: the first tap on a row selects it and a further tap
    // activates it. Moving first would make a single tap do both.
    if (menu_selected_item(model) == pick->item)
        return menu_step_item(model, 1, true);
    const std::int32_t count = section_count(model);
    if (count >= 1)
        model->current_section = clamp_i32(model->items[pick->item].section, 0, count - 1);
    model->in_section = 1;
    const std::int32_t pos = position_in_section(model, model->current_section, pick->item);
    // The position is -1 when the row's section number lies outside the list and was clamped to
    // another section; the cursor is then left alone.
    if (pos >= 0)
        model->cursor = pos;
    return r;
}

std::int32_t menu_add_item(MenuModel* model, const MenuItem* item) {
    const std::int32_t index = item_count(model);
    if (index >= kMenuMaxItems)
        return -1;
    // The item is copied. The index returned is the row number that the value functions and
    // MenuNavResult use.
    model->items[index] = *item;
    model->item_count = index + 1;
    return index;
}

bool menu_nav_code(std::uint32_t edges, MenuNav* out) {
    struct Key {
        std::uint32_t bit;
        MenuNav code;
    };
    // The order is the priority: when several entries match, the earliest wins, so Back comes
    // before Activate and both before the directions.
    static constexpr Key kKeys[] = {
        {1u << 1, MenuNav::Back}, {1u << 0, MenuNav::Activate}, {1u << 6, MenuNav::Up},
        {1u << 7, MenuNav::Down}, {1u << 5, MenuNav::Left},     {1u << 4, MenuNav::Right},
    };
    for (const Key& key : kKeys) {
        if ((edges & key.bit) == 0) {
            if (out != nullptr)
                *out = key.code;
            return true;
        }
    }
    return false;
}

// Null or empty text clears the note and its frame count together.
void menu_set_note(MenuModel* model, const char* text) {
    const bool shown = text != nullptr && text[0] != '\0';
    copy_text(model->note, sizeof model->note, shown ? text : nullptr);
    model->note_frames = shown ? kMenuNoteFrames : 0;
}

void menu_set_message(MenuModel* model, const char* title, const char* detail) {
    const bool has_title = title != nullptr && title[0] != '\0';
    const bool has_detail = detail != nullptr && detail[0] != '\0';
    copy_text(model->message_title, sizeof model->message_title, title);
    copy_text(model->message_detail, sizeof model->message_detail, detail);
    // Either text alone is enough to start the count; with both empty it becomes 0.
    model->message_frames = has_title || has_detail ? kMenuMessageFrames : 0;
}

void menu_set_fade(MenuModel* model, float dim, float alpha) {
    // NaN fails the first comparison and gives 0.
    auto unit = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    model->backdrop_dim = unit(dim);
    model->menu_alpha = unit(alpha);
}

// A row out of range also gives 0, so a caller that must tell the two apart needs menu_item_valid.
std::int32_t menu_item_value(const MenuModel* model, std::int32_t row) {
    return menu_item_valid(model, row) ? model->items[row].value : 0;
}

float menu_item_float(const MenuModel* model, std::int32_t row) {
    return menu_item_valid(model, row) ? model->items[row].fvalue : 0.0f;
}

// Stores the value as given, without applying the row's min and max and without reporting a
// change.
void menu_set_item_value(MenuModel* model, std::int32_t row, std::int32_t value) {
    if (menu_item_valid(model, row))
        model->items[row].value = value;
}

void menu_set_item_float(MenuModel* model, std::int32_t row, float fvalue) {
    if (menu_item_valid(model, row))
        model->items[row].fvalue = fvalue;
}

bool menu_item_valid(const MenuModel* model, std::int32_t row) {
    return row >= 0 && row < item_count(model);
}

std::int32_t menu_selected_item(const MenuModel* model) {
    if (model->open == 0 || model->in_section == 0 || model->cursor < 0)
        return -1;
    // A cursor past the section's last row gives -1 here as well.
    return menu_section_item(model, model->current_section, model->cursor);
}

std::int32_t menu_section_item_count(const MenuModel* model, std::int32_t section) {
    if (!section_exists(model, section))
        return 0;
    std::int32_t n = 0;
    for (std::int32_t i = 0, count = item_count(model); i < count; ++i)
        n += model->items[i].section == section;
    return n;
}

std::int32_t menu_section_item(const MenuModel* model, std::int32_t section, std::int32_t n) {
    if (n < 0 || !section_exists(model, section))
        return -1;
    for (std::int32_t i = 0, count = item_count(model); i < count; ++i) {
        // n counts down just on rows of this section, since the left test guards the decrement.
        // With rows in sections 0, 1, 0, 0, asking for n = 2 in section 0 returns row 3.
        if (model->items[i].section == section && n-- == 0)
            return i;
    }
    return -1;
}

// The result is an index into items, not a cursor position; menu_navigate converts it before use.
std::int32_t menu_first_item(const MenuModel* model, std::int32_t section) {
    if (!section_exists(model, section))
        return -1;
    for (std::int32_t i = 0, count = item_count(model); i < count; ++i) {
        if (model->items[i].section == section && usable(model->items[i]))
            return i;
    }
    return -1;
}

} // namespace halvane

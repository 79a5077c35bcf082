// Small menus for the model's tests: sections, rows of each kind, hidden and
// disabled rows, and a byte snapshot to show that an operation changed nothing.
#pragma once

#include <cstring>
#include <string>

#include "host/menu/menu_model.hpp"

namespace halvane::test {

inline MenuItem row_of(MenuItemKind kind) {
    MenuItem item{};
    item.kind = kind;
    item.label = "row";
    item.enabled = 1;
    item.visible = 1;
    item.step = 1.0f;
    return item;
}

inline MenuItem toggle_row(std::int32_t value = 0) {
    MenuItem item = row_of(MenuItemKind::Toggle);
    item.value = value;
    return item;
}

inline MenuItem int_row(float min, float max, float step, std::int32_t value) {
    MenuItem item = row_of(MenuItemKind::Int);
    item.min = min;
    item.max = max;
    item.step = step;
    item.value = value;
    return item;
}

inline MenuItem float_row(float min, float max, float step, float fvalue) {
    MenuItem item = row_of(MenuItemKind::Float);
    item.min = min;
    item.max = max;
    item.step = step;
    item.fvalue = fvalue;
    return item;
}

inline const char* const kThreeOptions[] = {"one", "two", "three"};

inline MenuItem choice_row(std::int32_t option_count, std::int32_t value) {
    MenuItem item = row_of(MenuItemKind::Choice);
    item.options = kThreeOptions;
    item.option_count = option_count;
    item.value = value;
    return item;
}

inline MenuItem action_row() {
    return row_of(MenuItemKind::Action);
}

inline MenuItem hidden(MenuItem item) {
    item.visible = 0;
    return item;
}

inline MenuItem disabled(MenuItem item) {
    item.enabled = 0;
    return item;
}

// A model as the shell starts it; rows go to the section added last.
class MenuBuilder {
public:
    MenuBuilder() {
        std::memset(&model_, 0, sizeof model_);
        for (MenuItem& item : model_.items) {
            item = row_of(MenuItemKind::None);
            item.label = nullptr;
        }
        model_.menu_alpha = 1.0f;
        model_.prev_keys = 0x3FF;
        model_.save_slot = 1;
    }

    MenuBuilder& section(const char* name) {
        model_.sections[model_.section_count++] = name;
        return *this;
    }

    MenuBuilder& row(MenuItem item) {
        item.section = model_.section_count > 0 ? model_.section_count - 1 : 0;
        menu_add_item(&model_, &item);
        return *this;
    }

    MenuModel build() const { return model_; }

private:
    MenuModel model_{};
};

// The model open with the rows of `section` focused at `cursor`.
inline MenuModel entered(MenuModel model, std::int32_t section = 0, std::int32_t cursor = 0) {
    model.open = 1;
    model.in_section = 1;
    model.current_section = section;
    model.cursor = cursor;
    return model;
}

// The record's bytes, to show that an operation wrote nothing.
struct Snapshot {
    explicit Snapshot(const MenuModel& model) { std::memcpy(bytes, &model, sizeof bytes); }
    bool unchanged(const MenuModel& model) const {
        return std::memcmp(bytes, &model, sizeof bytes) == 0;
    }
    unsigned char bytes[sizeof(MenuModel)];
};

inline std::string describe(const MenuNavResult& r) {
    return "changed " + std::to_string(r.changed) + " activated " + std::to_string(r.activated) +
           " opened " + std::to_string(r.opened) + " closed " + std::to_string(r.closed);
}

inline bool is_empty(const MenuNavResult& r) {
    return r.changed == -1 && r.activated == -1 && r.opened == 0 && r.closed == 0;
}

} // namespace halvane::test

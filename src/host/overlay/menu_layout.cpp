/*
 * Turns a window size and the model into the geometry both engines share, and reads the section
 * name, the alpha byte and the message from a record other code writes, so bad indices, NaN and
 * missing terminators are handled here.
 */
#include "host/menu/menu_model.hpp"
#include "host/overlay/menu_engines.hpp"

#include <algorithm>
#include <cmath>

namespace halvane {

MenuLayout menu_layout(int width, int height, const MenuModel& model) {
    MenuLayout l;
    l.s = std::clamp(float(height) / 480.0f, 1.0f, 4.0f);
    l.f = int(std::lround(16.0f * l.s));
    l.p = int(std::lround(10.0f * l.s));
    l.r = int(std::lround(22.0f * l.s));
    l.in_section = model.in_section != 0;
    l.n = l.in_section ? menu_section_item_count(&model, model.current_section)
                       : std::clamp(model.section_count, 0, kMenuMaxSections);
    l.t = l.n + (l.in_section ? 1 : 0) + (model.note_frames > 0 ? 1 : 0);
    l.pw = std::min(int(std::lround(420.0f * l.s)), width - 2 * l.p);
    l.ph = l.t * l.r + 2 * l.p;
    l.x = int(std::lround(double(width - l.pw) / 2.0));
    // A panel taller than the window starts at the gap and runs off the bottom: 196 pixels of
    // panel in a height of 160 give 10, not -18.
    l.y = std::max(l.p, int(std::lround(double(height - l.ph) / 2.0)));
    return l;
}

const char* menu_section_name(const MenuModel& model) {
    const int count = std::clamp(model.section_count, 0, kMenuMaxSections);
    const int current = model.current_section;
    return current >= 0 && current < count ? model.sections[current] : nullptr;
}

std::uint8_t menu_fraction_byte(float fraction) {
    const float v = fraction * 255.0f;
    // Written so that NaN fails as well, since casting it is undefined. In range, 0.5 gives 127,
    // while 1.5 gives 382 and wraps to 126.
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        return 0;
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(v) & 0xFF);
}

bool menu_message(const MenuModel& model, MenuMessage& out) {
    menu_text(model.message_title, out.title);
    menu_text(model.message_detail, out.detail);
    return model.message_frames > 0 && (out.title[0] || out.detail[0]);
}

} // namespace halvane

// Outside text (a ROM header, a title) made safe for a line of our own output:
// up to the first NUL, printable ASCII only, anything else as "?".
#pragma once

#include <string>
#include <string_view>

namespace halvane::platform {

inline std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == '\0')
            break;
        const unsigned char c = static_cast<unsigned char>(ch);
        out += (c >= 0x20 && c <= 0x7E) ? ch : '?';
    }
    return out;
}

} // namespace halvane::platform

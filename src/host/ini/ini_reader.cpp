/*
 * Walks settings text once, line by line, and calls a handler for the key lines of one section.
 * The only state kept between lines is whether the current section is the wanted one; each
 * accepted header sets it anew. read_ini_section loads a file and runs the same walk over it.
 */
#include "host/ini/ini_reader.hpp"

#include "host/ini/ini_file.hpp"
#include "host/ini/ini_text.hpp"

namespace halvane {
namespace {

std::string_view trim_line(std::string_view line) {
    line = skip_ini_blanks(line);
    while (!line.empty() &&
           (is_ini_blank(line.back()) || line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

} // namespace

void for_each_ini_key(std::string_view text, std::string_view section,
                      const IniKeyHandler& handler) {
    // Keys above the first header belong to no section and are passed over.
    bool in_section = false;
    // Both strings are reused for each line, so the pointers given to the handler hold only during
    // that call.
    std::string key;
    std::string value;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Tested before anything else, so a skipped line cannot switch sections even if it looks
        // like a header.
        if (line.size() > kMaxIniLineBytes || line.find('\0') != std::string_view::npos)
            continue;
        line = trim_line(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            // Without a closing bracket the rest of the line is the name; anything after the
            // bracket is ignored.
            name = name.substr(0, name.find(']'));
            in_section = equals_ignore_case(name, section);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!in_section || eq == std::string_view::npos)
            continue;
        std::string_view v = skip_ini_blanks(line.substr(eq + 1));
        // Only "#" ends a value: "a;b # note" gives "a;b". A value may come out empty and is still
        // handed on.
        v = drop_ini_blanks_back(v.substr(0, v.find('#')));
        key.assign(drop_ini_blanks_back(line.substr(0, eq)));
        value.assign(v);
        handler(key.c_str(), value.c_str());
    }
}

void read_ini_section(const std::string& path, std::string_view section,
                      const IniKeyHandler& handler) {
    std::string text;
    if (read_ini_file(path, text, nullptr) == IniFileRead::kRead)
        for_each_ini_key(text, section, handler);
}

} // namespace halvane

/*
 * Carries the launcher's work below its frame loop: taking a ROM, keeping small text settings, and
 * measuring and drawing parts of the screen. Both ROM routes end in launcher_select_rom, because
 * launcher_choose_rom passes an accepted path on to it, so a chosen file goes through the file
 * check twice before state.rom and rom_ready change together. The state's request, base_path and
 * dialogs must be filled in before either is called.
 */
#include "host/launcher/launcher_parts.hpp"

#include "host/launcher/launcher_host.hpp"
#include "platform/durable_file.hpp"
#include "runtime/files/file_read.hpp"

namespace halvane {
namespace {

constexpr float kArtWidth = 320.0f;
// The box of a missing picture keeps a cartridge box's proportions.
constexpr float kDefaultArtHeight = kArtWidth * 528.0f / 456.0f;

} // namespace

FileCheckRequest launcher_rom_request() {
    FileCheckRequest r;
    r.label = "GBA ROM";
    // The label and its pattern are split by an embedded NUL, and the written final NUL plus the
    // literal's own one close the list. Copying it as a C string would keep just the label.
    r.filters = "GBA ROM (*.gba)\0*.gba\0";
    r.title = "Select ROM";
    r.remember_file = "rom.cfg";
    r.remember = 1;
    return r;
}

void launcher_select_rom(LauncherState& state, const std::string& path) {
    const FileCheckResult r =
        choose_and_verify_file(path, state.request, state.base_path, false, *state.dialogs);
    if (!r.ok)
        return;
    state.rom = r.path;
    state.rom_ready = true;
}

void launcher_choose_rom(LauncherState& state, bool force_dialog) {
    const FileCheckResult r =
        choose_and_verify_file("", state.request, state.base_path, force_dialog, *state.dialogs);
    if (r.ok)
        launcher_select_rom(state, r.path);
    else
        state.status = r.error;
}

std::string read_text_file(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(path, nullptr);
    return std::string(bytes.begin(), bytes.end());
}

void write_text_file(const std::string& path, const std::string& text) {
    platform::write_file_durable(path, text.data(), text.size(), nullptr);
}

// For "  rom.gba\r\n" the first kept index is 2 and the last is 8, so 8 - 2 + 1 = 7 characters
// remain.
std::string trim_blanks(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A missing or empty file reads as "", which differs from "0", so skipping is on by default.
bool read_skip_flag(const std::string& path) {
    return trim_blanks(read_text_file(path)) != "0";
}

std::vector<std::string> wrap_text(RaylibApi& api, const std::string& text, int max_width,
                                   int font_size) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(pos, end - pos);
        pos = end;
        if (line.empty()) {
            line = word;
            continue;
        }
        // Greedy fill: a word joins the line while the measured whole still fits. A single word
        // wider than max_width is not broken and gets a line to itself.
        const std::string joined = line + " " + word;
        if (api.MeasureText(joined.c_str(), font_size) <= max_width) {
            line = joined;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Scales to the fixed width and centres vertically: a 320 x 320 texture gives height 320 and top
// (480 - 320) / 2 = 80.
ArtBox launcher_art_box(int width, int height) {
    const float h = height > 0 ? kArtWidth * float(height) / float(width) : kDefaultArtHeight;
    return {h, (float(kLauncherHeight) - h) / 2.0f};
}

// `ready` changes just the fill; refusing a press is left to the caller.
void draw_launcher_button(RaylibApi& api, LauncherHost& host, Rectangle rec, const char* text,
                          float font_size, bool ready, bool focused) {
    const Color fill = ready ? Color{78, 216, 255, 255} : Color{32, 83, 102, 255};
    api.DrawRectangleRounded(rec, 0.3f, 8, fill);
    if (focused)
        host.DrawRectangleRoundedLinesEx(rec, 0.3f, 8, 2.0f, Color{203, 212, 238, 255});
    const int size = int(font_size);
    const int width = api.MeasureText(text, size);
    const int x = int((rec.width - float(width)) / 2.0f + rec.x);
    const int y = int((rec.height - font_size) / 2.0f + rec.y);
    api.DrawText(text, x, y, size, Color{8, 16, 27, 255});
}

} // namespace halvane

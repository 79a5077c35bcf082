// The launcher's pieces below the frame loop: its one-visit state, the ROM
// choice, the two small files it keeps, text wrapping and its button.
#pragma once

#include <string>
#include <vector>

#include "host/hostlib/raylib_table.hpp"
#include "runtime/files/file_check.hpp"

namespace halvane {
namespace platform {
class FileDialogs;
}
class LauncherHost;

inline constexpr int kLauncherWidth = 720;
inline constexpr int kLauncherHeight = 480;

struct LauncherState {
    bool rom_ready = false;
    std::string rom;
    bool skip = true;
    int focus = 0; // 0 PLAY, 1 SELECT ROM, 2 the checkbox
    bool first_prompt_done = false;
    std::string status;
    Texture2D art{};
    FileCheckRequest request;
    std::string base_path;
    platform::FileDialogs* dialogs = nullptr;
};

// Any readable file, remembered in "rom.cfg": the digest is the run's to check.
FileCheckRequest launcher_rom_request();

// `path` through the file-check service without a forced dialog; an accepted
// result becomes the taken ROM, anything else leaves the state as it was.
void launcher_select_rom(LauncherState& state, const std::string& path);
// The file choice of a forced dialog (or, unforced, the remembered path
// first); a refusal's text goes to the status line.
void launcher_choose_rom(LauncherState& state, bool force_dialog);

// Empty when it cannot be opened.
std::string read_text_file(const std::string& path);
// Replaces the file; failures are ignored.
void write_text_file(const std::string& path, const std::string& text);
// Spaces, tabs, CR and LF off both ends.
std::string trim_blanks(const std::string& text);
// Off only when the file holds exactly "0" once trimmed.
bool read_skip_flag(const std::string& path);

std::vector<std::string> wrap_text(RaylibApi& api, const std::string& text, int max_width,
                                   int font_size);

// Height and top of the box art's box for a texture of this size (none: 0 x 0).
struct ArtBox {
    float height;
    float top;
};
ArtBox launcher_art_box(int width, int height);

void draw_launcher_button(RaylibApi& api, LauncherHost& host, Rectangle rec, const char* text,
                          float font_size, bool ready, bool focused);

} // namespace halvane

// The launcher window that asks for the ROM before a run: box art, title, a
// file choice (dialog, drop or the remembered "rom.cfg") and Play or Quit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace halvane {

struct LauncherRequest {
    const char* art_path = nullptr;  // null or empty: "assets/img/boxart.png" beside the program
    std::uint8_t prompt_for_rom = 0; // first frame without a ROM runs the file choice once
    const char* base_path =
        nullptr; // "rom.cfg" and "skip_launcher_on_boot" live beside it; null: "."
    const char* bios_path = nullptr; // handed back unchanged on Play; null: empty
};

struct LauncherResult {
    enum Status : std::int32_t { kNone = 0, kPlay = 1, kQuit = 2 };
    std::int32_t status = kNone;
    std::string rom;
    std::string bios;
};

class LauncherBackend {
public:
    virtual ~LauncherBackend() = default;
    virtual LauncherResult run(const LauncherRequest* request) = 0;
};

// The launcher on the real host library; null without a display (DISPLAY
// unset or empty: the library is X11 only).
std::unique_ptr<LauncherBackend> make_launcher_backend();

// The game's title: the window title, the heading and what stands in for
// missing box art. The game layer defines it.
extern const char kGameTitle[];

} // namespace halvane

// A test program run headless as a player runs the game, in one of the two
// ways the suite knows: every instruction on the reference interpreter
// (Zethport with HALVANE_FORCE_INTERP=1), or the program's own translation
// (the Zethport shell built with it, HALVANE_STRICT_STATIC=1: a dispatch
// miss aborts the run). Each with our BIOS or the software BIOS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/zethport_runner.hpp"
#include "remote/image_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {

enum class ShellMode { Forced, Translated };

struct HeadlessProgram {
    std::string name; // the name its translated shell is built under
    std::string rom;
    std::string sha1;
};

struct HeadlessRun {
    std::string where; // program, mode, backend
    ZethportRun run;
    DecodedImage picture; // the --dump-png file
    std::string failure;  // "" when the run exited 0 in the asked mode with its picture
};

// `save_file`: the battery save's name inside `dir`; `env`: switches beside
// the mode's own ("NAME=value").
HeadlessRun run_headless(const TempDir& dir, const HeadlessProgram& program, ShellMode mode,
                         bool software_bios, std::uint32_t frames, const std::string& save_file,
                         const std::vector<std::string>& env = {});

// "" when both pictures have the same light and dark pixels, else how many
// differ and where the first is.
std::string compare_light_and_dark(const DecodedImage& want, const DecodedImage& got);
// "" when both pictures are the same to the byte, else where they first differ.
std::string compare_exactly(const DecodedImage& want, const DecodedImage& got);

// "#RRGGBB" of one pixel.
std::string rgb_text(const std::uint8_t* p);

const char* mode_name(ShellMode mode);
const char* backend_name(bool software_bios);

} // namespace halvane::test

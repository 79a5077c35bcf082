// ppu_fixture_png: writes the frame of a picture scene as a PNG for a person to
// look at.  "ppu_fixture_png --all DIR" writes DIR/<scene>.png for every scene;
// "ppu_fixture_png SCENE FILE" writes one; "--list" prints the scene names.
#pragma once

namespace halvane::test {

// Exit status: 0 done, 1 a file could not be written or the scene is unknown,
// 2 bad arguments. Messages go to standard error.
int ppu_fixture_png_main(int argc, char** argv);

} // namespace halvane::test

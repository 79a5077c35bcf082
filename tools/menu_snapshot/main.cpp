// menu_snapshot <out.png> [width height]: an open pause menu drawn by the real
// window library, written as PNG for a person to look at. Needs a display.
#include "menu_snapshot/menu_snapshot.hpp"
#include "remote/image_writers.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fputs("usage: menu_snapshot <out.png> [width height]\n", stderr);
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 960;
    const int height = argc == 4 ? std::atoi(argv[3]) : 640;
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        std::fputs("menu_snapshot: width and height must be 1..8192\n", stderr);
        return 2;
    }
    halvane::MenuSnapshot shot;
    if (!halvane::draw_menu_snapshot(halvane::sample_menu(), width, height, &shot)) {
        std::fputs("menu_snapshot: no window could be opened\n", stderr);
        return 1;
    }
    if (!halvane::write_png(argv[1], shot.rgb.data(), std::uint32_t(shot.width),
                            std::uint32_t(shot.height))) {
        std::fprintf(stderr, "menu_snapshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

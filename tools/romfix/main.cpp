// gba_header_fix IN OUT [--title T] [--code XXXX] [--maker XX] [--marker STR]...
#include "romfix/rom_header_fix.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// Exits with 2 for bad usage and 1 when reading, fixing or writing fails. OUT is opened only after
// the fix succeeds, so rejected options leave an existing file alone.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: gba_header_fix IN OUT [--title T] [--code XXXX] [--maker XX] "
                     "[--marker STR]...\n");
        return 2;
    }
    halvane::romfix::FixOptions opt;
    for (int i = 3; i < argc; ++i) {
        // Every option takes a value, so this is tested before the name: an unknown option in last
        // place is reported as lacking a value.
        bool has_value = i + 1 < argc;
        if (!has_value) {
            std::fprintf(stderr, "gba_header_fix: %s needs a value\n", argv[i]);
            return 2;
        }
        // Each match steps i onto the value and the loop steps past it. A repeated option replaces
        // the earlier value, except markers, which accumulate in order.
        if (!std::strcmp(argv[i], "--title"))
            opt.title = argv[++i];
        else if (!std::strcmp(argv[i], "--code"))
            opt.game_code = argv[++i];
        else if (!std::strcmp(argv[i], "--maker"))
            opt.maker_code = argv[++i];
        else if (!std::strcmp(argv[i], "--marker"))
            opt.markers.emplace_back(argv[++i]);
        else {
            std::fprintf(stderr, "gba_header_fix: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gba_header_fix: cannot read %s\n", argv[1]);
        return 1;
    }
    // The extra parentheses keep this from parsing as a function declaration. An empty input gives
    // an empty image, which the fix pads to a full header.
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::string error;
    if (!halvane::romfix::fix_rom_image(image, opt, &error)) {
        std::fprintf(stderr, "gba_header_fix: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "gba_header_fix: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

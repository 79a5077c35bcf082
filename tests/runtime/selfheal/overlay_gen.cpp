// Build step of the overlay tests: writes the overlay sources of the test
// image's two functions, as self-heal would before compiling them.
#include "runtime/selfheal/overlay.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <image> <output folder>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // Binary mode and a raw buffer iterator keep every byte, so indices into the vector are file
    // offsets.
    const std::vector<std::uint8_t> image(std::istreambuf_iterator<char>(in), {});
    struct Function {
        std::uint32_t pc;
        bool thumb;
        const char* file;
    };
    for (const Function& f : {Function{0x08000100, true, "overlay_thumb.c"},
                              Function{0x08000200, false, "overlay_arm.c"}}) {
        // The image is passed with 0x08000000 as its base, so the function at 0x08000100 begins at
        // offset 0x100.
        std::uint32_t end = 0;
        const std::string text =
            emit_overlay_source(f.pc, f.thumb, image.data(), image.size(), 0x08000000, &end);
        // Empty text means that nothing could be emitted; a nonzero exit stops the build step
        // here.
        if (text.empty()) {
            std::fprintf(stderr, "no function at 0x%08X in %s\n", f.pc, argv[1]);
            return 1;
        }
        const std::string path = std::string(argv[2]) + "/" + f.file;
        std::ofstream out(path, std::ios::binary);
        out << text;
        // Flushing before the test brings out write errors that the destructor would swallow. A
        // failed open is caught here as well.
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

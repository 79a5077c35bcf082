/*
 * Renders named picture scenes and stores them as 240 x 160 PNG files. The entry function picks a
 * mode from the argument count and the first argument, then passes the chosen scenes to
 * write_scene, which renders and writes one file. Failures go to standard error and come back as
 * the exit status.
 */
#include "ppu_fixture_png.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "remote/image_writers.hpp"
#include "support/ppu_scene_host.hpp"

namespace halvane::test {

namespace {

// Renders frame 0 of the scene; a scene that changes over time is seen at its start.
bool write_scene(const ppu_scene& scene, const std::string& path) {
    const std::vector<std::uint8_t> frame = render_scene(scene, 0);
    if (!write_png(path, frame.data(), 240, 160)) {
        std::fprintf(stderr, "ppu_fixture_png: failed to write %s\n", path.c_str());
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: ppu_fixture_png --all DIR | SCENE FILE.png | --list\n");
    return 2;
}

} // namespace

int ppu_fixture_png_main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (std::uint32_t s = 0; s < ppu_scene_count; ++s)
            std::printf("%s\n", ppu_scenes[s].name);
        return 0;
    }
    if (argc != 3)
        return usage();
    const std::string first = argv[1];
    if (first == "--all") {
        const std::string dir = argv[2];
        bool ok = true;
        // write_scene stands before "&& ok", so one failed file does not stop the remaining scenes
        // from being written; it only makes the final status 1.
        for (std::uint32_t s = 0; s < ppu_scene_count; ++s)
            ok = write_scene(ppu_scenes[s], dir + "/" + ppu_scenes[s].name + ".png") && ok;
        return ok ? 0 : 1;
    }
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s) {
        if (first == ppu_scenes[s].name)
            return write_scene(ppu_scenes[s], argv[2]) ? 0 : 1;
    }
    std::fprintf(stderr, "ppu_fixture_png: no scene named %s (--list shows them)\n", first.c_str());
    return 1;
}

} // namespace halvane::test

// The picture the run shows, taken at view size, and the frame dumps that a
// run writes while it plays (HALVANE_FRAMEDUMP_DIR, _START, _COUNT).
// Internal to the run driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

// The frame the run shows, at view size: the presentation buffer, or, when
// line rendering is off or `render_again` is set, the frame rendered again
// from the registers and the video memories. `out` is resized to the view.
void take_view_picture(const gba::GbaPpu& ppu, const gba::GbaBus& bus,
                       std::vector<std::uint8_t>& out, bool render_again = false);

struct FrameDumps {
    std::string dir;           // empty: no dumps
    std::uint64_t first = 0;   // first frame number dumped
    std::uint64_t count = 200; // dumps to write
    std::uint64_t written = 0;
    std::uint64_t seen = ~std::uint64_t{0}; // frame number last looked at
    std::vector<std::uint8_t> picture;      // kept between dumps

    bool due(std::uint64_t frame) const {
        return !dir.empty() && frame >= first && written < count;
    }
};

FrameDumps read_frame_dump_switches();

// At a frame count not looked at before: the dump of that frame when it is
// due. True when that was the last dump (the run then stops).
bool frame_dump_at_new_frame(FrameDumps& dumps, const gba::GbaPpu& ppu, const gba::GbaBus& bus);
// The same with the picture already at hand (width x height RGB888).
bool frame_dump_picture(FrameDumps& dumps, std::uint64_t frame, const std::uint8_t* picture,
                        std::uint32_t width, std::uint32_t height);

} // namespace halvane

/*
 * Takes the shown picture out of the picture chip and writes chosen frames as numbered PNG files.
 * The environment switches fill a FrameDumps, and both entry points then apply the same tests: a
 * frame number other than the last one seen, then due(). They share `seen` and `written`, so a
 * frame just looked at through one is skipped by the other, and both draw on one count.
 */
#include "runtime/run/frame_dump.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/image_writers.hpp"
#include "runtime/config/value_parse.hpp"

namespace halvane {

void take_view_picture(const gba::GbaPpu& ppu, const gba::GbaBus& bus,
                       std::vector<std::uint8_t>& out, bool render_again) {
    out.resize(ppu.frame_bytes());
    if (ppu.rendering_enabled != 0 && !render_again) {
        std::memcpy(out.data(), ppu.present_buffer.data(), out.size());
        return;
    }
    // DISPCNT is put together from two bytes, low byte first: 0x40 and 0x01 give 0x0140.
    const std::uint16_t dispcnt = static_cast<std::uint16_t>(
        bus.io.regs[gba::kRegDispcnt] | bus.io.regs[gba::kRegDispcnt + 1] << 8);
    ppu.render_frame(out, dispcnt, bus.io.regs, bus.vram, bus.oam, bus.palette);
}

FrameDumps read_frame_dump_switches() {
    FrameDumps d;
    if (const char* dir = std::getenv("HALVANE_FRAMEDUMP_DIR"))
        d.dir = dir;
    if (const char* start = std::getenv("HALVANE_FRAMEDUMP_START")) {
        std::uint64_t value = 0;
        if (parse_u64_value(start, value))
            d.first = value;
    }
    if (const char* count = std::getenv("HALVANE_FRAMEDUMP_COUNT")) {
        // Plain digits only, since strtoull by itself would accept a sign and turn "-1" into a
        // huge count. Any other text leaves the default of 200.
        const bool decimal =
            count[0] != '\0' && std::strspn(count, "0123456789") == std::strlen(count);
        if (decimal)
            d.count = std::strtoull(count, nullptr, 10);
    }
    return d;
}

namespace {

bool write_dump(FrameDumps& dumps, std::uint64_t frame, const std::uint8_t* picture,
                std::uint32_t width, std::uint32_t height) {
    // Room for a 20-digit frame number: 3 + 20 + 4 characters and the terminator make 28.
    char name[32];
    std::snprintf(name, sizeof name, "/f_%06llu.png", static_cast<unsigned long long>(frame));
    const std::string path = dumps.dir + name;
    if (!write_png(path, picture, width, height))
        std::fprintf(stderr, "[halvane:runtime] failed to write %s\n", path.c_str());
    // A failed write counts too, so a bad directory ends after `count` tries instead of failing
    // for ever.
    ++dumps.written;
    return dumps.written == dumps.count;
}

} // namespace

bool frame_dump_at_new_frame(FrameDumps& dumps, const gba::GbaPpu& ppu, const gba::GbaBus& bus) {
    const std::uint64_t frame = ppu.frame_count;
    if (frame == dumps.seen)
        return false;
    dumps.seen = frame;
    if (!dumps.due(frame))
        return false;
    take_view_picture(ppu, bus, dumps.picture);
    return write_dump(dumps, frame, dumps.picture.data(), ppu.frame_width(), ppu.frame_height());
}

bool frame_dump_picture(FrameDumps& dumps, std::uint64_t frame, const std::uint8_t* picture,
                        std::uint32_t width, std::uint32_t height) {
    if (frame == dumps.seen)
        return false;
    dumps.seen = frame;
    if (!dumps.due(frame))
        return false;
    return write_dump(dumps, frame, picture, width, height);
}

} // namespace halvane

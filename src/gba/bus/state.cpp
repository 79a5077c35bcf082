// The bus's savestate payload. The ROM waits and the prefetch flag are not
// stored: they follow WAITCNT, which travels with the IO block, so the
// reader calls reapply_wait_states once that block is loaded.
#include "gba/bus/bus.hpp"
#include "gba/snapshot.hpp"

namespace gba {

void GbaBus::save_state(std::vector<std::uint8_t>& out) const {
    out.reserve(out.size() + kStatePayloadSize);
    put_bytes(out, ewram, sizeof ewram);
    put_bytes(out, iwram, sizeof iwram);
    put_bytes(out, palette, sizeof palette);
    put_bytes(out, vram, sizeof vram);
    put_bytes(out, oam, sizeof oam);
    put_u32(out, bios_last_word);
    put_u8(out, bios_readable);
    put_u64(out, unmapped_count);
    rtc.save_state(out);
    rom_remap.save_state(out);
    put_u32(out, memory_control);
    put_u32(out, waits->n16[2]);
    put_u32(out, waits->prefetch_head);
}

void GbaBus::load_state(SnapshotReader& in) {
    get_bytes(in, ewram, sizeof ewram);
    get_bytes(in, iwram, sizeof iwram);
    get_bytes(in, palette, sizeof palette);
    get_bytes(in, vram, sizeof vram);
    get_bytes(in, oam, sizeof oam);
    note_video_write();
    bios_last_word = get_u32(in);
    bios_readable = get_u8(in) != 0;
    unmapped_count = get_u64(in);
    // Older, shorter payloads leave the clock and the remap device alone.
    if (in.remaining() > 0)
        rtc.load_state(in);
    if (in.remaining() > 0)
        rom_remap.load_state(in);

    waits->reset_defaults();
    memory_control = kMemoryControlPowerOn;
    if (in.remaining() > 0) {
        memory_control = get_u32(in);
        const std::uint32_t ewram_wait = get_u32(in);
        if (ewram_wait >= 1 && ewram_wait <= 15)
            waits->n16[2] = static_cast<std::uint8_t>(ewram_wait);
        waits->prefetch_head = get_u32(in);
    }
    // The EWRAM entries follow the stored wait, not the stored memory control.
    reapply_wait_states();
}

} // namespace gba

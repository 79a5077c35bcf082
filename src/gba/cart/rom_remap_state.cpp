// The remap device's 97 bytes inside the bus payload.
#include "gba/cart/rom_remap.hpp"

#include "gba/snapshot.hpp"

namespace gba {

void RomRemapDevice::save_state(std::vector<std::uint8_t>& out) const {
    put_u8(out, enabled);
    put_u64(out, rom_size);
    put_u32(out, command);
    put_u32(out, source);
    put_u32(out, destination);
    put_u32(out, size);
    put_u32(out, map_count);
    put_u32(out, mapped_end);
    for (std::uint32_t entry : block_map)
        put_u32(out, entry);
}

void RomRemapDevice::load_state(SnapshotReader& in) {
    const bool stored_enabled = get_u8(in) != 0;
    const std::uint64_t stored_size = get_u64(in);
    command = get_u32(in);
    source = get_u32(in);
    destination = get_u32(in);
    size = get_u32(in);
    map_count = get_u32(in);
    mapped_end = get_u32(in);
    for (std::uint32_t& entry : block_map)
        entry = get_u32(in);
    // The map only means something for the image it was made with.
    if (stored_enabled && stored_size == rom_size && rom_size > kWindowSize) {
        enabled = 1;
        return;
    }
    enabled = 0;
    clear_registers();
}

} // namespace gba

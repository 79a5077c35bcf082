// Any bytes as a "SAV0" payload: loading must stay in bounds, the chip must
// take guest traffic, and what it saves must load back to the same payload.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gba/save/save_memory.hpp"

namespace {

std::vector<std::uint8_t> saved(const gba::GbaSaveMemory& save) {
    std::vector<std::uint8_t> out;
    save.save_state(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static gba::GbaSaveMemory* save = new gba::GbaSaveMemory;
    *save = gba::GbaSaveMemory();
    if (size > 0) {
        switch (data[0] % 4) {
        case 1:
            save->configure_sram(32768);
            break;
        case 2:
            save->configure_flash(131072);
            break;
        case 3:
            save->configure_eeprom(512);
            break;
        default:
            break;
        }
    }
    gba::SnapshotReader in{data, data + size, true};
    save->load_state(in);
    if (in.cur < data || in.cur > data + size)
        std::abort();
    if (save->sram.size() != save->sram_size || save->flash.size() != save->flash_size)
        std::abort();

    // Guest traffic driven by the tail of the input.
    std::size_t n = size < 256 ? size : 256;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = data[size - 1 - i];
        std::uint32_t offset = b & 1 ? 0x5555u : b & 2 ? 0x2AAAu : b * 0x101u;
        save->flash_write(offset, b);
        save->flash_read(offset);
        save->sram_write(offset * 0x10001u, b);
        save->sram_read(offset);
        save->eeprom_write_bit(b >> 7);
        save->eeprom_read_bit();
    }

    // A power-on record is not in loaded form (EEPROM size 0), so compare the
    // second round: a loaded state saves and loads back unchanged.
    std::vector<std::uint8_t> first = saved(*save);
    gba::GbaSaveMemory* copy = new gba::GbaSaveMemory;
    gba::SnapshotReader r1{first.data(), first.data() + first.size(), true};
    copy->load_state(r1);
    std::vector<std::uint8_t> second = saved(*copy);
    gba::SnapshotReader r2{second.data(), second.data() + second.size(), true};
    copy->load_state(r2);
    if (!r1.ok || !r2.ok || saved(*copy) != second)
        std::abort();
    delete copy;
    return 0;
}

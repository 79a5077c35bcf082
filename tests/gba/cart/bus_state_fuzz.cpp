// Any bytes as the bus payload on a bus with an oversized, clock-carrying
// image, then ROM reads over the remapped 8 KiB and a clock transfer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/snapshot.hpp"

namespace {

const std::vector<std::uint8_t>& image() {
    static const std::vector<std::uint8_t> rom = [] {
        std::vector<std::uint8_t> r(0x2000000 + 0x1000);
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
        std::memcpy(r.data() + 0xAC, "MFZZ", 4);
        std::memcpy(r.data() + 0x400, "SIIRTC_V", 8);
        return r;
    }();
    return rom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static gba::GbaBus* bus = new gba::GbaBus(); // 400 KB: build once
    const auto& rom = image();
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->rom_remap.configure(rom.data(), rom.size());
    bus->rtc.detect(rom.data(), rom.size());
    bus->gpio.attach(&bus->rtc);

    gba::SnapshotReader in{data, data + size, true};
    bus->load_state(in);
    bus->reapply_wait_states();
    for (std::uint32_t a = 0x08000000; a < 0x08002000; a += 2)
        (void)bus->read16(a);
    bus->write16(0x080000C6, 7);
    for (int i = 0; i < 80; ++i)
        bus->write16(0x080000C4, static_cast<std::uint16_t>(4 | (i & 1) | ((i >> 1) & 2)));
    bus->write16(0x080000C4, 1);
    std::vector<std::uint8_t> out;
    bus->save_state(out);
    return 0;
}

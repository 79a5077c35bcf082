// A heap bus with a synthetic cartridge image, its devices set up and
// attached the way the run driver does it, and the host clocks replaced by
// ones the test moves by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "platform/clock.hpp"

namespace gba::test {

// Byte i of a synthetic image: differs between neighbouring bytes and
// between the 512-byte blocks and 32 MiB halves a remap can confuse.
inline std::uint8_t image_byte(std::uint64_t i) {
    return static_cast<std::uint8_t>(i * 7 + (i >> 9) * 13 + (i >> 17) * 29 + (i >> 25) * 101);
}

inline std::vector<std::uint8_t> synthetic_image(std::uint64_t size,
                                                 const char* game_code = "TEST") {
    std::vector<std::uint8_t> rom(size);
    for (std::uint64_t i = 0; i < size; ++i)
        rom[i] = image_byte(i);
    if (size >= 0xB0)
        std::memcpy(rom.data() + 0xAC, game_code, 4);
    return rom;
}

// Installs a manual monotonic clock and a manual local time for one scope.
class HostClocks {
public:
    explicit HostClocks(const halvane::platform::LocalDateTime& local = {})
        : mono_(1'000'000'000'000ull), local_(local) {
        halvane::platform::set_default_clock(&mono_);
        halvane::platform::set_default_local_time(&local_);
    }
    ~HostClocks() {
        halvane::platform::set_default_clock(nullptr);
        halvane::platform::set_default_local_time(nullptr);
    }
    HostClocks(const HostClocks&) = delete;
    HostClocks& operator=(const HostClocks&) = delete;

    void advance_seconds(std::uint64_t s) { mono_.advance_ns(s * 1'000'000'000ull); }
    void set_local(const halvane::platform::LocalDateTime& t) { local_.set(t); }

private:
    halvane::platform::ManualClock mono_;
    halvane::platform::ManualLocalTime local_;
};

// What the run driver does after loading a ROM.
inline void set_up_cartridge(GbaBus& bus, const std::vector<std::uint8_t>& rom, bool solar) {
    bus.rom = rom.data();
    bus.rom_size = rom.size();
    bus.rom_remap.configure(rom.data(), rom.size());
    bus.rtc.detect(rom.data(), rom.size());
    bus.gyro.setup(rom.data(), rom.size());
    bus.solar.setup(solar);
    bus.gpio.attach(&bus.rtc);
    bus.gpio.attach(&bus.gyro);
    bus.gpio.attach(&bus.solar);
}

// The GPIO registers as the guest sees them.
struct GpioWire {
    GbaBus& bus;
    void data(std::uint16_t v) { bus.write16(0x080000C4, v); }
    void direction(std::uint16_t v) { bus.write16(0x080000C6, v); }
    void control(std::uint16_t v) { bus.write16(0x080000C8, v); }
    std::uint16_t read_data() { return bus.read16(0x080000C4); }
};

// Talks to the clock the way a game's library does: pin 0 clock, pin 1
// data, pin 2 chip select. In "msb" order the command goes high bit first
// (and the data low bit first); in "lsb" order the other way round.
class RtcWire {
public:
    explicit RtcWire(GbaBus& bus) : io_{bus} { io_.control(1); }

    std::vector<std::uint8_t> read(std::uint8_t cmd, std::size_t n, bool msb = true) {
        begin(cmd, msb);
        io_.direction(0x5); // data pin in
        std::vector<std::uint8_t> out(n);
        for (auto& byte : out)
            for (int i = 0; i < 8; ++i) {
                io_.data(0x4);
                io_.data(0x5);
                const int bit = (io_.read_data() >> 1) & 1;
                byte = static_cast<std::uint8_t>(byte | bit << (msb ? i : 7 - i));
            }
        end();
        return out;
    }

    void write(std::uint8_t cmd, const std::vector<std::uint8_t>& bytes, bool msb = true) {
        begin(cmd, msb);
        for (std::uint8_t byte : bytes)
            for (int i = 0; i < 8; ++i)
                clock_out((byte >> (msb ? i : 7 - i)) & 1);
        end();
    }

    // Commands: 0x60 | reg << 1 | read.
    static constexpr std::uint8_t cmd(int reg, bool read) {
        return static_cast<std::uint8_t>(0x60 | reg << 1 | (read ? 1 : 0));
    }

private:
    void begin(std::uint8_t cmd, bool msb) {
        io_.direction(0x7);
        io_.data(0x1); // chip select low, clock high
        io_.data(0x5); // chip select up
        for (int i = 0; i < 8; ++i)
            clock_out((cmd >> (msb ? 7 - i : i)) & 1);
    }
    void clock_out(int bit) {
        io_.data(static_cast<std::uint16_t>(0x4 | bit << 1));
        io_.data(static_cast<std::uint16_t>(0x5 | bit << 1));
    }
    void end() {
        io_.direction(0x7);
        io_.data(0x1);
    }

    GpioWire io_;
};

inline std::string hex_bytes(const std::vector<std::uint8_t>& v) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : v) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        s += buf;
    }
    return s;
}

} // namespace gba::test

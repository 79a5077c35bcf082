// Guest memories for the sound-driver tests: IWRAM, EWRAM and a ROM as plain
// byte arrays, with writers for SoundInfo, its channel records and waves.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gba/apu/mp2k/guest_memory.hpp"

namespace gba::test {

inline constexpr std::uint32_t kInfo = 0x03001000;
inline constexpr std::uint32_t kRunning = 0x68736D54; // "Tmsh"
inline constexpr std::uint32_t kStopped = 0x68736D53; // "Smsh"

struct DriverImage {
    std::vector<std::uint8_t> iwram = std::vector<std::uint8_t>(0x8000);
    std::vector<std::uint8_t> ewram = std::vector<std::uint8_t>(0x40000);
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(0x10000);

    Mp2kGuestMemory memory() const {
        return {rom.data(), rom.size(), ewram.data(), ewram.size(), iwram.data(), iwram.size()};
    }

    std::uint8_t* at(std::uint32_t address) {
        switch (address >> 24) {
        case 0x02:
            return ewram.data() + (address & 0x3FFFF);
        case 0x03:
            return iwram.data() + (address & 0x7FFF);
        default:
            return rom.data() + (address & 0x1FFFFFF);
        }
    }
    void put8(std::uint32_t address, std::uint8_t v) { *at(address) = v; }
    void put16(std::uint32_t address, std::uint16_t v) { std::memcpy(at(address), &v, 2); }
    void put32(std::uint32_t address, std::uint32_t v) { std::memcpy(at(address), &v, 4); }

    // A running driver at `info`: maximum channels, master volume 15, PCM rate.
    void driver(std::uint32_t info = kInfo, std::uint32_t ident = kRunning,
                std::uint8_t max_channels = 12, std::uint32_t pcm_rate = 13379) {
        put32(0x03007FF0, info);
        put32(info, ident);
        put8(info + 6, max_channels);
        put8(info + 7, 15);
        put32(info + 16, 1);
        put32(info + 20, pcm_rate);
    }
    static std::uint32_t record(std::uint32_t ch, std::uint32_t info = kInfo) {
        return info + 80 + 64 * ch;
    }
    // A PCM channel in `status`, both volumes 255, envelope byte `env`.
    void channel(std::uint32_t ch, std::uint8_t status, std::uint8_t type, std::uint32_t wave,
                 std::uint8_t env = 128) {
        const std::uint32_t r = record(ch);
        put8(r, status);
        put8(r + 1, type);
        put8(r + 2, 255);
        put8(r + 3, 255);
        put8(r + 9, env);
        put32(r + 32, 13379);
        put32(r + 36, wave);
    }
    // A wave header with `size` samples (looping from `loop_start` when `loops`)
    // followed by `data`.
    void wave(std::uint32_t address, std::uint32_t size, std::uint32_t loop_start, bool loops,
              const std::vector<std::uint8_t>& data) {
        put16(address + 2, loops ? 0x4000 : 0);
        put32(address + 8, loop_start);
        put32(address + 12, size);
        if (!data.empty())
            std::memcpy(at(address + 16), data.data(), data.size());
    }
};

} // namespace gba::test

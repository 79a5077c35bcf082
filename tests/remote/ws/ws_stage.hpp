// A staged machine for the widescreen diagnostics: a bus and picture chip
// attached to a freshly reset runtime, and a fake draw routine in the
// dispatch table at kDraw that does what the game's would: 2 x 2 entries
// through the three tilemap pointers at kPtrs, returning through its link
// register (or, when told to, like a routine stopped half-way).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"

namespace halvane::test {

inline constexpr std::uint32_t kDraw = 0x08000100;
inline constexpr std::uint32_t kPtrs = 0x03000100;
inline constexpr std::uint32_t kMapHeader = 0x03000200;
inline constexpr std::uint32_t kMain = 0x03000300;
inline constexpr std::uint32_t kCamera = 0x03000400;
inline constexpr std::uint32_t kOverworld = 0x08000200;
inline constexpr std::uint32_t kCoords = 0x02000100;
inline constexpr std::uint32_t kLayout = 0x08001000;

// What the fake routine writes for world tile (wx, wy) of a layer.
std::uint16_t staged_entry(std::uint32_t layer, std::uint32_t wx, std::uint32_t wy);

struct WsStage {
    WsStage();
    ~WsStage();
    WsStage(const WsStage&) = delete;
    WsStage& operator=(const WsStage&) = delete;

    void put32(std::uint32_t address, std::uint32_t value);
    void put16(std::uint32_t address, std::uint16_t value);
    // The player at metatile (x, y), the layout word set, callback2 as given.
    void stage_field(std::int16_t x, std::int16_t y, std::uint32_t callback2);

    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
};

// Calls of the fake routine since the stage was built, and whether it
// returns without going through its link register.
extern std::uint64_t g_fake_draw_calls;
extern bool g_fake_draw_stops;

// What `fn` printed on standard error.
std::string stderr_of(void (*fn)());

} // namespace halvane::test

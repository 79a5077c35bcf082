// Flash command sequences on the chip itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flash_cases.hpp"
#include "gba/save/save_memory.hpp"

namespace {

using gba::GbaSaveMemory;
using namespace halvane::test;

// Replays the shared command table directly on a newly configured chip per case, then checks the
// dirty flag after an erase and the behaviour of a chip that is off.
TEST(SaveFlash, CommandTableOnChip) {
    for (const FlashCase& c : flash_cases()) {
        GbaSaveMemory save;
        save.configure_flash(c.size);
        run_flash_case(
            c, [&](std::uint32_t o, std::uint8_t v) { save.flash_write(o, v); },
            [&](std::uint32_t o) { return save.flash_read(o); });
    }
}

TEST(SaveFlash, EraseSetsDirtyAndOffChipIsInert) {
    GbaSaveMemory save;
    save.configure_flash(65536);
    // The chip is already erased, yet `dirty` is expected: unlike programming an equal byte, an
    // erase counts as a change.
    for (const Op& op : erase(0x2000, 0x30))
        save.flash_write(op.offset, op.value);
    EXPECT_EQ(save.dirty, 1) << "sector erase";

    GbaSaveMemory off;
    for (const Op& op : program(0, 0))
        off.flash_write(op.offset, op.value);
    EXPECT_EQ(off.flash_read(0), 0xFF);
    EXPECT_EQ(off.flash_state, 0);
    EXPECT_EQ(off.dirty, 0);
}

} // namespace

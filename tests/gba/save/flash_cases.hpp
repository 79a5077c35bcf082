// Flash command sequences as a table of writes and expected reads, shared by
// the chip's own tests and the tests through the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace halvane::test {

// Describes Flash behaviour as ordered steps and replays them on whatever the caller's `write` and
// `read` reach. The small builders produce command sequences, `operator+` strings them together,
// and `flash_cases` pairs each result with a chip size. `run_flash_case` performs the steps in
// order, so each expected read depends on all writes before it. Callers must hand over Flash that
// has just been configured with the case's size.
struct Op {
    char kind; // 'W' write, 'R' expect read
    std::uint32_t offset;
    std::uint8_t value;
};
using Ops = std::vector<Op>;

// The left list is taken by value and extended, so neither operand changes. Steps run from left to
// right.
inline Ops operator+(Ops a, const Ops& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first two writes unlock the chip and the third carries the command; all three addresses
// matter.
inline Ops command(std::uint8_t c) {
    return {{'W', 0x5555, 0xAA}, {'W', 0x2AAA, 0x55}, {'W', 0x5555, c}};
}
// The command covers one byte only, in the bank currently selected, so each byte needs its own
// sequence.
inline Ops program(std::uint32_t offset, std::uint8_t v) {
    return command(0xA0) + Ops{{'W', offset, v}};
}
inline Ops select_bank(std::uint8_t bank) {
    return command(0xB0) + Ops{{'W', 0x0000, bank}};
}
// Erasing takes six writes, because the unlock pair is repeated after 0x80. `how` is 0x30 for the
// 4 KiB sector holding `offset`, or 0x10 for the whole chip.
inline Ops erase(std::uint32_t offset, std::uint8_t how) {
    return command(0x80) + Ops{{'W', 0x5555, 0xAA}, {'W', 0x2AAA, 0x55}, {'W', offset, how}};
}

struct FlashCase {
    const char* name;
    std::uint64_t size;
    Ops ops;
};

// Cases avoid relying on one another. In the 128K bank case, bank 3 reads back the 0x77 programmed
// in bank 1, as 3 modulo 2 banks is 1. The sector case erases at 0x1234 and expects 0x0FFF, 0x2000
// and the other bank's 0x1000 to keep their bytes.
inline std::vector<FlashCase> flash_cases() {
    return {
        {"id 128K", 131072,
         command(0x90) + Ops{{'R', 0, 0xC2}, {'R', 1, 0x09}, {'R', 2, 0xFF}, {'R', 0x10000, 0xC2}}},
        {"id 64K", 65536, command(0x90) + Ops{{'R', 0, 0xC2}, {'R', 1, 0x1C}}},
        {"F0 anywhere leaves id mode", 131072,
         program(0, 0x33) + command(0x90) +
             Ops{{'R', 0, 0xC2}, {'W', 0x1234, 0xF0}, {'R', 0, 0x33}}},
        {"id mode stays on across commands", 131072,
         command(0x90) + program(0x10, 0x5A) +
             Ops{{'R', 0, 0xC2}, {'W', 0, 0xF0}, {'R', 0x10, 0x5A}}},
        {"bank select on 128K", 131072,
         select_bank(1) + program(0x100, 0x77) + Ops{{'R', 0x100, 0x77}} + select_bank(0) +
             Ops{{'R', 0x100, 0xFF}} + select_bank(3) + Ops{{'R', 0x100, 0x77}}},
        {"bank select on 64K stays on bank 0", 65536,
         select_bank(1) + program(0x100, 0x77) + Ops{{'R', 0x100, 0x77}}},
        {"sector erase clears 0x1000-0x1FFF of the bank", 131072,
         program(0x1000, 0x11) + select_bank(1) + program(0x0FFF, 0x11) + program(0x1000, 0x11) +
             program(0x1FFF, 0x11) + program(0x2000, 0x11) + erase(0x1234, 0x30) +
             Ops{{'R', 0x0FFF, 0x11},
                 {'R', 0x1000, 0xFF},
                 {'R', 0x1FFF, 0xFF},
                 {'R', 0x2000, 0x11}} +
             select_bank(0) + Ops{{'R', 0x1000, 0x11}}},
        {"chip erase clears both banks", 131072,
         program(0x10, 0x01) + select_bank(1) + program(0x20, 0x02) + erase(0x5555, 0x10) +
             Ops{{'R', 0x20, 0xFF}} + select_bank(0) + Ops{{'R', 0x10, 0xFF}}},
        {"0xF0 is programmed in the program state", 65536,
         program(0x40, 0xF0) + Ops{{'R', 0x40, 0xF0}}},
        {"programming replaces, no AND with the old byte", 65536,
         program(0x40, 0xF0) + program(0x40, 0x0F) + Ops{{'R', 0x40, 0x0F}}},
        {"wrong unlock address drops the sequence", 65536,
         Ops{{'W', 0x5555, 0xAA},
             {'W', 0x2AAB, 0x55},
             {'W', 0x5555, 0xA0},
             {'W', 0x40, 0x12},
             {'R', 0x40, 0xFF}}},
        {"F0 mid-sequence resets", 65536,
         Ops{{'W', 0x5555, 0xAA},
             {'W', 0x2AAA, 0xF0},
             {'W', 0x2AAA, 0x55},
             {'W', 0x5555, 0xA0},
             {'W', 0x40, 0x12},
             {'R', 0x40, 0xFF}}},
        {"offsets use their low 16 bits", 65536, program(0x10040, 0x21) + Ops{{'R', 0x40, 0x21}}},
    };
}

// Runs the case through `write` and `read`; reports the first failing step.
template <class Write, class Read> void run_flash_case(const FlashCase& c, Write write, Read read) {
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
        const Op& op = c.ops[i];
        if (op.kind == 'W') {
            write(op.offset, op.value);
            continue;
        }
        std::uint8_t got = read(op.offset);
        // A failed ASSERT returns from this function only, so the remaining steps are skipped but
        // the caller goes on to its next case.
        ASSERT_EQ(got, op.value) << c.name << ": step " << i << " reads offset 0x" << std::hex
                                 << op.offset;
    }
}

} // namespace halvane::test

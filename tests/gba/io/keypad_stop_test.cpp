// The keypad request as KEYCNT asks for it, and STOP: which requests end it,
// and its flag in the IO_0 payload.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gba/io/io.hpp"

namespace gba {
namespace {

// Checks when selected keys raise the keypad request, and which requests wake a halted or stopped
// GbaIo. The KeypadIrq tests go from the bare condition to the register writes and key inputs that
// bring it about. The Stop tests put the object to sleep through HALTCNT, raise one request and
// ask whether it ends the sleep, then carry the sleep through save and load. Key masks name held
// keys, and held() turns them into the form the inputs take.
constexpr std::uint16_t kA = 0x001, kB = 0x002, kL = 0x200;

// KEYINPUT is active low, so a held key reads as 0: held(kB) clears bit 1 of the all-released
// value and leaves the other bits as they are.
std::uint16_t held(std::uint16_t keys) {
    return static_cast<std::uint16_t>(kKeyinputReleased & ~keys);
}

TEST(KeypadIrq, ConditionTable) {
    struct Case {
        const char* what;
        std::uint16_t keycnt;
        std::uint16_t keys_held;
        bool raised;
    };
    constexpr std::uint16_t on = kKeycntIrqEnable;
    constexpr std::uint16_t all = kKeycntIrqEnable | kKeycntAnd;
    // OR wants one selected key and AND wants the whole selection, with extra keys ignored. An
    // empty selection raises nothing in either mode, although "all of none" would be true for AND
    // by plain logic.
    const Case cases[] = {
        {"OR, one of two held", on | kA | kB, kB, true},
        {"OR, none of them held", on | kA | kB, kL, false},
        {"OR, the tenth key", on | kL, kL, true},
        {"AND, all held", all | kA | kB, kA | kB, true},
        {"AND, one missing", all | kA | kB, kA, false},
        {"AND, all held and more", all | kA, kA | kB | kL, true},
        {"enable clear", kKeycntAnd | kA, kA, false},
        {"enable clear, OR", kA, kA, false},
        {"no key selected, OR", on, 0x3FF, false},
        {"no key selected, AND", all, 0, false},
        {"bits 10-13 select nothing", on | 0x3C00, 0x3FF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keypad_irq_condition(c.keycnt, held(c.keys_held)), c.raised) << c.what;
}

// Both key inputs and KEYCNT writes of each width look at the condition.
TEST(KeypadIrq, RaisedWhereEitherSideChanges) {
    auto io = std::make_unique<GbaIo>();
    io->write16(kRegKeycnt, kKeycntIrqEnable | kKeycntAnd | kA | kB, true);
    io->set_host_keys(held(kA));
    EXPECT_EQ(io->irq_flags() & kIrqKeypad, 0) << "A alone";
    io->set_automation_keys(held(kB));
    EXPECT_EQ(io->irq_flags() & kIrqKeypad, kIrqKeypad) << "B by automation completes it";

    // Writing 1 to an IF bit acknowledges it, so the next check can only see a new request. A and
    // B are still held.
    io->write16(kRegIf, kIrqKeypad, true);
    // The low byte narrows the selection to A and leaves enable and AND, which sit in the high
    // byte, as they were.
    io->write8(kRegKeycnt, static_cast<std::uint8_t>(kA));
    EXPECT_EQ(io->irq_flags() & kIrqKeypad, kIrqKeypad) << "low byte written while held";

    io->write16(kRegIf, kIrqKeypad, true);
    io->write16(kRegKeycnt, kA | kB, true);
    EXPECT_EQ(io->irq_flags() & kIrqKeypad, 0) << "enable clear";
    // This high byte brings enable back without the AND bit, while the low byte still selects A
    // and B.
    io->write8(kRegKeycnt + 1, kKeycntIrqEnable >> 8);
    EXPECT_EQ(io->irq_flags() & kIrqKeypad, kIrqKeypad) << "high byte sets the enable";

    io->write16(kRegIf, kIrqKeypad, true);
    io->write32(kRegKeycnt, kKeycntIrqEnable | kL);
    EXPECT_EQ(io->irq_flags() & kIrqKeypad, 0) << "L not held";
    // L takes the place of A on the host side, since each call gives the full key state.
    io->set_host_keys(held(kL));
    EXPECT_EQ(io->irq_flags() & kIrqKeypad, kIrqKeypad) << "host key L";
}

TEST(Stop, OnlyKeypadSerialAndCartridgeEndIt) {
    struct Case {
        const char* what;
        std::uint8_t haltcnt;
        std::uint16_t request;
        bool ends;
    };
    const Case cases[] = {
        {"halt, timer 0", 0x00, kIrqTimer0, true},  {"halt, VBlank", 0x7F, kIrqVblank, true},
        {"stop, timer 0", 0x80, kIrqTimer0, false}, {"stop, VBlank", 0xFF, kIrqVblank, false},
        {"stop, DMA 0", 0x80, kIrqDma0, false},     {"stop, keypad", 0x80, kIrqKeypad, true},
        {"stop, serial", 0x80, kIrqSerial, true},   {"stop, cartridge", 0x80, kIrqCartridge, true},
    };
    for (const Case& c : cases) {
        auto io = std::make_unique<GbaIo>();
        // With each source enabled in IE, the kind of request alone decides the outcome.
        io->write16(kRegIe, 0xFFFF, true);
        // Bit 7 picks the mode: 0x7F is a plain halt, 0xFF a stop.
        io->write8(kRegHaltcnt, c.haltcnt);
        EXPECT_EQ(io->halted, 1) << c.what;
        EXPECT_EQ(io->stopped, (c.haltcnt & 0x80) != 0 ? 1 : 0) << c.what;
        io->raise_irq(c.request);
        // Has to be asked before end_halt_on_request, which clears both flags when the request
        // ends the sleep.
        EXPECT_EQ(io->stopped_asleep(), !c.ends && io->stopped != 0) << c.what;
        EXPECT_EQ(io->end_halt_on_request(), c.ends) << c.what;
        EXPECT_EQ(io->halted, c.ends ? 0 : 1) << c.what;
        if (c.ends) {
            EXPECT_EQ(io->stopped, 0) << c.what << ": the stop ends with the halt";
        }
    }
    // A request that is not enabled ends nothing.
    auto io = std::make_unique<GbaIo>();
    // IE is left as constructed, so even a keypad request cannot wake this one.
    io->write8(kRegHaltcnt, 0x80);
    io->raise_irq(kIrqKeypad);
    EXPECT_TRUE(io->stopped_asleep());
    EXPECT_FALSE(io->end_halt_on_request());
    // A halfword write to POSTFLG/HALTCNT neither halts nor stops.
    auto quiet = std::make_unique<GbaIo>();
    // 0x8000 carries 0x80 for the HALTCNT byte, the value that stops when written as a byte.
    quiet->write16(kRegPostflg, 0x8000, true);
    EXPECT_EQ(quiet->halted, 0);
    EXPECT_EQ(quiet->stopped, 0);
}

// The stop rides on the payload's halt byte (2), so the payload keeps its
// size and a halt byte of 1 from before loads as a plain halt.
TEST(Stop, SavedInTheHaltByte) {
    struct Case {
        std::uint8_t byte;
        std::uint8_t halted, stopped;
    };
    // Only 2 restores a stop; another nonzero byte, such as 0xFF, loads as a plain halt.
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {0xFF, 1, 0}};
    auto io = std::make_unique<GbaIo>();
    std::vector<std::uint8_t> payload;
    io->save_state(payload);
    ASSERT_EQ(payload.size(), GbaIo::kStateSize);
    for (const Case& c : cases) {
        payload[kRegBlockSize] = c.byte;
        SnapshotReader in{payload.data(), payload.data() + payload.size()};
        io->load_state(in);
        EXPECT_EQ(io->halted, c.halted) << int{c.byte};
        EXPECT_EQ(io->stopped, c.stopped) << int{c.byte};
    }
    io->halted = 1;
    io->stopped = 1;
    std::vector<std::uint8_t> again;
    io->save_state(again);
    EXPECT_EQ(again[kRegBlockSize], 2);
    auto copy = std::make_unique<GbaIo>();
    SnapshotReader in{again.data(), again.data() + again.size()};
    copy->load_state(in);
    EXPECT_EQ(copy->stopped, 1);
    // The copy was set apart from a new object only by its halt byte, so the digest has to cover
    // the sleep state.
    EXPECT_NE(copy->state_digest(), std::make_unique<GbaIo>()->state_digest());
}

} // namespace
} // namespace gba

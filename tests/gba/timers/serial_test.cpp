// The serial port without a partner, and the routing and attachment of a
// link-port device.
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gba/io/io.hpp"
#include "gba/io/serial.hpp"

namespace gba {
namespace {

using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

// Drives the serial port through register writes and sio_step(), first alone and then with a mock
// device attached. Alone, a halfword write that sets the start bit begins a countdown, and when it
// runs out the port clears that bit, fills the received data with ones and may raise the
// interrupt. An attached device takes over the serial registers, the stepping and the event time.
// The remaining tests cover the link between block and device, which both sides record and which
// must be undone whichever is destroyed first. This constant is the answer when no event is due.
constexpr std::uint32_t kNoEvent = 0xFFFFFFFF;

// raise_irq() and `owner` are not mocked, so tests that use them run the real base class.
class MockSerial : public GbaSerialDevice {
public:
    MOCK_METHOD(std::uint16_t, read, (std::uint32_t offset), (override));
    MOCK_METHOD(void, write, (std::uint32_t offset, std::uint16_t value, std::uint16_t mask),
                (override));
    MOCK_METHOD(void, step, (std::uint32_t cycles), (override));
    MOCK_METHOD(std::uint32_t, cycles_to_event, (), (override));
    MOCK_METHOD(void, link_changed, (), (override));
};

TEST(Serial, TransferTimesWithoutAPartner) {
    struct Case {
        std::uint16_t siocnt;
        std::uint32_t cycles;
    } cases[] = {{0x0081, 512}, {0x0083, 64}, {0x1081, 2048}, {0x5083, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE("SIOCNT " + std::to_string(c.siocnt));
        GbaIo io;
        io.write32(0x120, 0x12345678);
        io.write16(gba::kRegSiocnt, c.siocnt, true);
        EXPECT_EQ(io.cycles_to_sio_event(), c.cycles);
        // Stopping one cycle short shows that the data, the start bit and the event time change on
        // the last cycle and not before.
        io.sio_step(c.cycles - 1);
        EXPECT_EQ(io.read16(gba::kRegSiocnt), c.siocnt) << "still busy one cycle short";
        EXPECT_EQ(io.cycles_to_sio_event(), 1u);
        EXPECT_EQ(io.read32(0x120), 0x12345678u);
        io.sio_step(1);
        EXPECT_EQ(io.read16(gba::kRegSiocnt), c.siocnt & ~0x80) << "start bit cleared";
        EXPECT_EQ(io.read32(0x120), 0xFFFFFFFFu) << "nobody answered";
        EXPECT_EQ(io.irq_flags(), (c.siocnt & 0x4000) != 0 ? kIrqSerial : 0);
        EXPECT_EQ(io.cycles_to_sio_event(), kNoEvent);
    }
}

TEST(Serial, EightBitTransferReceivesOnesInSiodata8) {
    struct Case {
        std::uint16_t siocnt;
        // An 8-bit transfer overwrites SIODATA8 with ones. A 32-bit one receives elsewhere, at
        // 0x120, and leaves the 0x5A alone.
        std::uint8_t siodata8_after;
    } cases[] = {{0x0081, 0xFF}, {0x1081, 0x5A}};
    for (const Case& c : cases) {
        SCOPED_TRACE("SIOCNT " + std::to_string(c.siocnt));
        GbaIo io;
        io.write8(0x12A, 0x5A);
        io.write16(gba::kRegSiocnt, c.siocnt, true);
        io.sio_step(io.cycles_to_sio_event());
        EXPECT_EQ(io.read8(0x12A), c.siodata8_after) << "SIODATA8 after the transfer";
    }
}

TEST(Serial, OneLongStepCompletes) {
    GbaIo io;
    io.write16(gba::kRegSiocnt, 0x4081, true);
    // Far more than the 512 cycles needed. The unsigned count must stop at 0 instead of wrapping,
    // and the transfer completes within this one call.
    io.sio_step(100000);
    EXPECT_EQ(io.read16(gba::kRegSiocnt), 0x4001);
    EXPECT_EQ(io.irq_flags(), kIrqSerial);
    EXPECT_EQ(io.sio_cycles_left, 0u);
}

TEST(Serial, WhatDoesNotStartOrRestart) {
    GbaIo io;
    EXPECT_EQ(io.cycles_to_sio_event(), kNoEvent) << "power-on";

    io.write16(gba::kRegSiocnt, 0x0081, true);
    io.sio_step(500);
    io.write16(gba::kRegSiocnt, 0x0081, true);
    // 512 - 500 = 12 cycles are left; a restart would show 512 again.
    EXPECT_EQ(io.cycles_to_sio_event(), 12u) << "a rewrite while busy does not restart";
    // Clearing the start bit does not cancel the running transfer. The next write sets it again
    // with the fast clock, and a restart would show 64 instead of 12.
    io.write16(gba::kRegSiocnt, 0x0001, true);
    io.write16(gba::kRegSiocnt, 0x0083, true);
    EXPECT_EQ(io.cycles_to_sio_event(), 12u) << "a new start while one runs does not restart";
    io.sio_step(12);
    EXPECT_EQ(io.cycles_to_sio_event(), kNoEvent);

    // Bit 0 is clear, so the clock has to come from a partner. With nobody there the start bit
    // stays set however long the port is stepped.
    io.write16(gba::kRegSiocnt, 0x0080, true);
    EXPECT_EQ(io.cycles_to_sio_event(), kNoEvent) << "external clock";
    io.sio_step(1u << 24);
    EXPECT_EQ(io.read16(gba::kRegSiocnt), 0x0080) << "an external-clock transfer never ends";

    GbaIo bytes;
    bytes.write8(gba::kRegSiocnt, 0x81);
    EXPECT_EQ(bytes.regs[gba::kRegSiocnt], 0x81) << "the byte is stored";
    EXPECT_EQ(bytes.cycles_to_sio_event(), kNoEvent) << "a byte write starts nothing";

    GbaIo zero_left;
    // Sets the busy flag by hand without giving the transfer any cycles, a state that the writes
    // above do not produce.
    zero_left.sio_busy = 1;
    EXPECT_EQ(zero_left.cycles_to_sio_event(), 1u) << "a due transfer is 1 away, never 0";
}

TEST(SerialDevice, OwnsTheSerialRegisters) {
    GbaIo io;
    // A strict mock fails on any call that was not announced, so the plain accesses near the end
    // also prove that they do not reach the device.
    StrictMock<MockSerial> dev;
    EXPECT_CALL(dev, link_changed());
    io.attach_serial(&dev);
    // Taken after the attach, so the comparison below covers just the routed accesses.
    std::uint8_t before[gba::kRegBlockSize];
    std::memcpy(before, io.regs, sizeof before);
    {
        // While this object lives, new expectations join one sequence, so the accesses below must
        // reach the device in exactly this order.
        InSequence order;
        EXPECT_CALL(dev, read(0x12A)).WillOnce(Return(0xBEEF));
        EXPECT_CALL(dev, read(0x12A)).WillOnce(Return(0xBEEF));
        EXPECT_CALL(dev, read(0x134)).WillOnce(Return(0x8001));
        EXPECT_CALL(dev, read(0x120)).WillOnce(Return(0x5678));
        EXPECT_CALL(dev, read(0x122)).WillOnce(Return(0x1234));
        // A byte write becomes a masked halfword write: 0x5A to the odd address 0x129 arrives at
        // 0x128 as 0x5A00 with mask 0xFF00. An even address uses the low byte and mask 0x00FF.
        EXPECT_CALL(dev, write(0x128, 0x5A00, 0xFF00));
        EXPECT_CALL(dev, write(0x134, 0x0012, 0x00FF));
        EXPECT_CALL(dev, write(0x128, 0x5083, 0xFFFF));
        // A 32-bit access is split into two halfwords, the low one first: 0xAABBCCDD arrives as
        // 0xCCDD at 0x120, then 0xAABB at 0x122.
        EXPECT_CALL(dev, write(0x120, 0xCCDD, 0xFFFF));
        EXPECT_CALL(dev, write(0x122, 0xAABB, 0xFFFF));
        EXPECT_CALL(dev, step(77));
        EXPECT_CALL(dev, cycles_to_event()).WillOnce(Return(1234));
    }
    EXPECT_EQ(io.read8(0x12B), 0xBE) << "odd byte: the high byte";
    EXPECT_EQ(io.read8(0x12A), 0xEF) << "even byte: the low byte";
    EXPECT_EQ(io.read16(0x134), 0x8001);
    EXPECT_EQ(io.read32(0x120), 0x12345678u) << "two halfwords";
    io.write8(0x129, 0x5A);
    io.write8(0x134, 0x12);
    io.write16(gba::kRegSiocnt, 0x5083, true);
    io.write32(0x120, 0xAABBCCDD);
    io.sio_step(77);
    EXPECT_EQ(io.cycles_to_sio_event(), 1234u);
    EXPECT_EQ(std::memcmp(before, io.regs, sizeof before), 0) << "register bytes untouched";
    EXPECT_EQ(io.sio_busy, 0) << "the port's own transfer does not start";

    io.write16(0x12C, 0x4321, true); // between the two ranges: plain storage
    io.write8(0x136, 0x99);
    EXPECT_EQ(io.read16(0x12C), 0x4321);
    EXPECT_EQ(io.read8(0x136), 0x99);
    EXPECT_CALL(dev, link_changed());
    io.attach_serial(nullptr);
}

TEST(SerialDevice, RaisesTheSerialRequestOnlyWhileAttached) {
    GbaIo io;
    NiceMock<MockSerial> dev;
    // Without an owner there is no block to flag, so the call must do nothing.
    dev.raise_irq();
    EXPECT_EQ(io.irq_flags(), 0);
    io.attach_serial(&dev);
    dev.raise_irq();
    EXPECT_EQ(io.irq_flags(), kIrqSerial);
    io.attach_serial(nullptr);
}

// Each case runs its attachments on two blocks and two devices, then checks
// who belongs to whom and how often each device was told.
TEST(SerialDevice, AttachRules) {
    // The values index `devs` below, so kNone must stay 0 to select the null pointer, and the
    // order must match the array.
    enum Dev { kNone, kA, kB };
    struct Step {
        int io; // 0 or 1
        Dev dev;
        bool throws;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Dev attached[2];
        // Expected link_changed() calls, one for each attach or detach that takes effect. In
        // "replace", A hears of its attach and its removal (2) and B of its attach (1). Repeating
        // an attach or being refused adds none.
        int told_a, told_b;
    } cases[] = {
        {"attach", {{0, kA, false}}, {kA, kNone}, 1, 0},
        {"the same device twice", {{0, kA, false}, {0, kA, false}}, {kA, kNone}, 1, 0},
        {"detach", {{0, kA, false}, {0, kNone, false}}, {kNone, kNone}, 2, 0},
        {"detach with nothing attached", {{0, kNone, false}}, {kNone, kNone}, 0, 0},
        {"replace", {{0, kA, false}, {0, kB, false}}, {kB, kNone}, 2, 1},
        {"to a second block", {{0, kA, false}, {1, kA, true}}, {kA, kNone}, 1, 0},
        {"a second block's device",
         {{0, kA, false}, {1, kB, false}, {0, kB, true}},
         {kA, kB},
         1,
         1},
        {"after a detach, to another block",
         {{0, kA, false}, {0, kNone, false}, {1, kA, false}},
         {kNone, kA},
         3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto io0 = std::make_unique<GbaIo>();
        auto io1 = std::make_unique<GbaIo>();
        GbaIo* ios[2] = {io0.get(), io1.get()};
        NiceMock<MockSerial> a, b;
        EXPECT_CALL(a, link_changed()).Times(c.told_a);
        EXPECT_CALL(b, link_changed()).Times(c.told_b);
        GbaSerialDevice* devs[3] = {nullptr, &a, &b};
        for (const Step& s : c.steps) {
            // A refused attach must leave both blocks and both devices as they were; the checks
            // after the loop confirm that. The catch is written out so that the message can be
            // compared too.
            if (s.throws) {
                try {
                    ios[s.io]->attach_serial(devs[s.dev]);
                    ADD_FAILURE() << "no exception";
                } catch (const std::logic_error& e) {
                    EXPECT_STREQ(e.what(), "serial device already belongs to a GBA");
                }
            } else {
                ios[s.io]->attach_serial(devs[s.dev]);
            }
        }
        // The link is stored on both sides, so the block's pointer and the device's owner are
        // checked separately.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(ios[i]->serial, devs[c.attached[i]]) << "block " << i;
            if (c.attached[i] != kNone) {
                EXPECT_EQ(devs[c.attached[i]]->owner, ios[i])
                    << "owner of block " << i << "'s device";
            }
        }
        for (Dev d : {kA, kB}) {
            if (d != c.attached[0] && d != c.attached[1]) {
                EXPECT_EQ(devs[d]->owner, nullptr) << "device " << d << " unattached";
            }
        }
        ::testing::Mock::VerifyAndClearExpectations(&a);
        ::testing::Mock::VerifyAndClearExpectations(&b);
        // Detaching tells the devices again, which would spoil the counts above, so it comes after
        // the expectations have been verified and cleared.
        io0->attach_serial(nullptr);
        io1->attach_serial(nullptr);
    }
}

TEST(SerialDevice, AttachingOrDetachingDropsTheTransfer) {
    GbaIo io;
    NiceMock<MockSerial> dev;
    io.write16(gba::kRegSiocnt, 0x0081, true);
    // The transfer started on the line before is still running, and attaching must drop it rather
    // than let it finish later.
    io.attach_serial(&dev);
    EXPECT_EQ(io.sio_busy, 0);
    EXPECT_EQ(io.sio_cycles_left, 0u);
    io.attach_serial(nullptr);
    // Clears the start bit first, so that the next write takes it from 0 to 1 and begins a new
    // transfer.
    io.write16(gba::kRegSiocnt, 0x0000, true);
    io.write16(gba::kRegSiocnt, 0x0081, true);
    io.attach_serial(nullptr);
    EXPECT_EQ(io.sio_busy, 0) << "detaching drops it even with nothing attached";
    EXPECT_EQ(io.cycles_to_sio_event(), kNoEvent);
}

TEST(SerialDevice, DestroyedDeviceDetachesSilently) {
    GbaIo io;
    auto dev = std::make_unique<StrictMock<MockSerial>>();
    // Being strict and expecting a single call, the mock would fail if its own destruction also
    // reported a link change.
    EXPECT_CALL(*dev, link_changed()); // the attach only
    io.attach_serial(dev.get());
    dev.reset();
    EXPECT_EQ(io.serial, nullptr);
    EXPECT_EQ(io.cycles_to_sio_event(), kNoEvent);
    io.write16(gba::kRegSiocnt, 0x0081, true);
    EXPECT_EQ(io.cycles_to_sio_event(), 512u) << "the port works on its own again";
}

// The device outlives the block here. It is told twice, at the attach and at the block's
// destruction, and its owner must be null afterwards so that it keeps no pointer to a destroyed
// block.
TEST(SerialDevice, DestroyedBlockDetachesAndTells) {
    StrictMock<MockSerial> dev;
    auto io = std::make_unique<GbaIo>();
    EXPECT_CALL(dev, link_changed()).Times(2);
    io->attach_serial(&dev);
    io.reset();
    EXPECT_EQ(dev.owner, nullptr);
}

} // namespace
} // namespace gba

// What a loaded IO_0 payload does to the timers and the serial port: the
// transfer follows the stored SIOCNT, accumulators stay below their prescalers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gba/io/io.hpp"
#include "gba/io/serial.hpp"

namespace gba {
namespace {

// Each case writes the state of one block into a byte vector and loads it into a second block,
// then queries and steps the second. State the loading block already held, such as a running
// transfer or an attached device, is set up before the load. Bytes of the payload can be changed
// between save and load, which brings in values that ordinary stepping would not leave.
constexpr std::size_t kAccAt = 1121; // timer_prescale_acc[0] in the payload

std::vector<std::uint8_t> saved(const GbaIo& io) {
    std::vector<std::uint8_t> out;
    io.save_state(out);
    return out;
}

// The reader walks the caller's bytes through a begin and an end pointer, so the payload has to
// outlive this call.
void load(GbaIo& io, const std::vector<std::uint8_t>& payload) {
    SnapshotReader in{payload.data(), payload.data() + payload.size()};
    io.load_state(in);
}

TEST(TimersState, TransferSavedMidwayRunsItsFullTimeAfterTheLoad) {
    auto a = std::make_unique<GbaIo>();
    a->write16(gba::kRegSiocnt, 0x5083, true);
    a->sio_step(200);
    const std::vector<std::uint8_t> p = saved(*a);

    auto b = std::make_unique<GbaIo>();
    load(*b, p);
    // At the save 56 of the 256 cycles were left. The 200 already spent are not carried over: the
    // time is set anew from SIOCNT.
    EXPECT_EQ(b->cycles_to_sio_event(), 256u);
    b->sio_step(255);
    EXPECT_EQ(b->read16(gba::kRegSiocnt), 0x5083) << "busy one cycle short";
    b->sio_step(1);
    EXPECT_EQ(b->read16(gba::kRegSiocnt), 0x5003);
    EXPECT_EQ(b->irq_flags(), kIrqSerial);
    EXPECT_EQ(b->read32(0x120), 0xFFFFFFFFu);
}

TEST(TimersState, LoadedSiocntDecidesTheTransfer) {
    struct Case {
        std::uint16_t siocnt;
        std::uint32_t event; // after the load
    } cases[] = {
        {0x0001, 0xFFFFFFFF}, // idle: a transfer of the loading block is dropped
        {0x0080, 0xFFFFFFFF}, // external clock: nothing runs
        {0x0081, 512},        {0x1081, 2048}, {0x0083, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SIOCNT " + std::to_string(c.siocnt));
        auto a = std::make_unique<GbaIo>();
        // The bytes go straight into the registers, so the saved SIOCNT does not pass through
        // write16 and its start of a transfer.
        a->regs[gba::kRegSiocnt] = static_cast<std::uint8_t>(c.siocnt);
        a->regs[gba::kRegSiocnt + 1] = static_cast<std::uint8_t>(c.siocnt >> 8);
        auto b = std::make_unique<GbaIo>();
        // The loading block is in the middle of a 2048-cycle transfer with 1048 cycles left; a
        // load that kept it would report that number.
        b->write16(gba::kRegSiocnt, 0x1081, true);
        b->sio_step(1000);
        load(*b, saved(*a));
        EXPECT_EQ(b->cycles_to_sio_event(), c.event);
        // Longer than the longest transfer in the table, so each one that runs is over. Bit 14 is
        // clear in these values, hence no request.
        b->sio_step(4096);
        EXPECT_EQ(b->irq_flags(), 0);
        EXPECT_EQ(b->read8(gba::kRegSiocnt) & 0x80, c.siocnt == 0x0080 ? 0x80 : 0);
    }
}

class QuietSerial : public GbaSerialDevice {
public:
    std::uint16_t read(std::uint32_t) override { return 0; }
    void write(std::uint32_t, std::uint16_t, std::uint16_t) override {}
    void step(std::uint32_t) override {}
    std::uint32_t cycles_to_event() override { return 0xFFFFFFFF; }
};

TEST(TimersState, AttachedDeviceKeepsTheTransferToItself) {
    auto a = std::make_unique<GbaIo>();
    a->write16(gba::kRegSiocnt, 0x0081, true);
    auto b = std::make_unique<GbaIo>();
    QuietSerial dev;
    b->attach_serial(&dev);
    load(*b, saved(*a));
    // The saved block was busy with a transfer of its own, but with a device attached the load
    // must not start the built-in one.
    EXPECT_EQ(b->sio_busy, 0);
    EXPECT_EQ(b->cycles_to_sio_event(), 0xFFFFFFFFu);
    // The device is declared after the block and is destroyed first, so the pointer is taken back
    // before that.
    b->attach_serial(nullptr);
}

TEST(TimersState, HostileAccumulatorsAreReducedModuloThePrescaler) {
    constexpr std::uint32_t kPrescale[4] = {1, 64, 256, 1024};
    auto a = std::make_unique<GbaIo>();
    for (std::uint32_t n = 0; n < 4; ++n)
        a->timer_control[n] = static_cast<std::uint16_t>(0x0080 | n); // running, prescaler n
    std::vector<std::uint8_t> p = saved(*a);
    for (std::uint32_t n = 0; n < 4; ++n)
        for (std::size_t i = 0; i < 4; ++i)
            p[kAccAt + 4 * n + i] = 0xFF;
    auto b = std::make_unique<GbaIo>();
    load(*b, p);
    for (std::uint32_t n = 0; n < 4; ++n) {
        EXPECT_LT(b->timer_prescale_acc[n], kPrescale[n]) << "timer " << n;
        // Prescaler 64 gives 0xFFFFFFFF % 64 = 63, the highest remainder that still means no tick
        // is due.
        EXPECT_EQ(b->timer_prescale_acc[n], 0xFFFFFFFFu % kPrescale[n]) << "timer " << n;
    }
    // With 63 of 64 cycles stored, one more cycle makes a single tick; an unreduced accumulator
    // would release a great many at once.
    b->timers_step(1);
    for (std::uint32_t n = 0; n < 4; ++n)
        EXPECT_LE(b->timer_counter[n], 1) << "at most one tick, timer " << n;
}

} // namespace
} // namespace gba

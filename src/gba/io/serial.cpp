// The serial port: SIOCNT's start of a transfer, its completion when no
// partner is connected, and the attachment of a link-port device.
#include "gba/io/serial.hpp"

#include <stdexcept>

#include "gba/io/io.hpp"

namespace gba {

namespace {

constexpr std::uint16_t kInternalClock = 0x0001;
constexpr std::uint16_t kFastClock = 0x0002; // 2 MHz, else 256 kHz
constexpr std::uint16_t kStart = 0x0080;
constexpr std::uint16_t kWordTransfer = 0x1000; // 32 bits, else 8
constexpr std::uint16_t kIrqAtEnd = 0x4000;

// CPU cycles of one transfer by (32-bit, 2 MHz).
std::uint32_t transfer_cycles(std::uint16_t siocnt) {
    static constexpr std::uint32_t kCycles[4] = {512, 64, 2048, 256};
    const unsigned index =
        ((siocnt & kWordTransfer) != 0 ? 2u : 0u) | ((siocnt & kFastClock) != 0 ? 1u : 0u);
    return kCycles[index];
}

bool starts_internal(std::uint16_t siocnt) {
    return (siocnt & (kStart | kInternalClock)) == (kStart | kInternalClock);
}

} // namespace

GbaSerialDevice::~GbaSerialDevice() {
    if (owner == nullptr)
        return;
    owner->serial = nullptr;
    owner->sio_busy = 0;
    owner->sio_cycles_left = 0;
    owner = nullptr;
}

void GbaSerialDevice::raise_irq() {
    if (owner != nullptr)
        owner->raise_irq(kIrqSerial);
}

GbaIo::~GbaIo() {
    attach_serial(nullptr);
}

// Only a rising start bit with the internal clock starts a transfer; an
// external-clock transfer waits for a partner that never comes.
void GbaIo::write_siocnt(std::uint16_t value) {
    const std::uint16_t old = load16(kRegSiocnt);
    store16(kRegSiocnt, value);
    if ((old & kStart) != 0 || !starts_internal(value) || sio_busy)
        return;
    sio_busy = 1;
    sio_cycles_left = transfer_cycles(value);
}

void GbaIo::sio_step(std::uint32_t cycles) {
    if (serial != nullptr) {
        serial->step(cycles);
        return;
    }
    if (!sio_busy)
        return;
    if (cycles < sio_cycles_left) {
        sio_cycles_left -= cycles;
        return;
    }
    // Nobody answered: the data lines read as all ones.
    sio_busy = 0;
    sio_cycles_left = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        regs[kRegSiodata32 + i] = 0xFF;
    // An 8-bit transfer receives into SIODATA8.
    if ((load16(kRegSiocnt) & kWordTransfer) == 0)
        regs[kRegSiodata8] = 0xFF;
    const std::uint16_t siocnt = load16(kRegSiocnt) & static_cast<std::uint16_t>(~kStart);
    store16(kRegSiocnt, siocnt);
    if ((siocnt & kIrqAtEnd) != 0)
        raise_irq(kIrqSerial);
}

std::uint32_t GbaIo::cycles_to_sio_event() const {
    if (serial != nullptr)
        return serial->cycles_to_event();
    if (!sio_busy)
        return 0xFFFFFFFF;
    return sio_cycles_left != 0 ? sio_cycles_left : 1;
}

void GbaIo::detach_serial() {
    if (GbaSerialDevice* old = serial) {
        old->owner = nullptr;
        serial = nullptr;
        old->link_changed();
    }
    sio_busy = 0;
    sio_cycles_left = 0;
}

void GbaIo::attach_serial(GbaSerialDevice* device) {
    // Null always drops a transfer in progress, even with nothing attached.
    if (device == nullptr) {
        detach_serial();
        return;
    }
    if (device == serial)
        return;
    if (device->owner != nullptr)
        throw std::logic_error("serial device already belongs to a GBA");
    detach_serial();
    serial = device;
    device->owner = this;
    device->link_changed();
}

// The payload carries SIOCNT but not the transfer behind it: a stored start
// bit with the internal clock restarts the transfer for its full time, so a
// game waiting on it is not left hanging and no stale transfer lands in the
// loaded state. An attached device keeps its own state.
void GbaIo::sio_after_load() {
    if (serial != nullptr)
        return;
    const std::uint16_t siocnt = load16(kRegSiocnt);
    sio_busy = starts_internal(siocnt) ? 1 : 0;
    sio_cycles_left = sio_busy ? transfer_cycles(siocnt) : 0;
}

} // namespace gba

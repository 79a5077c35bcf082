// The seam for a link-port device. An attached device owns the serial
// registers (0x120-0x12B and 0x134-0x135): the IO block hands it every access
// there as halfwords and steps it with the rest of the hardware. No device
// class exists in this build; without one the IO block completes
// internal-clock transfers by itself, as if nothing were plugged in.
#pragma once

#include <cstdint>

namespace gba {

class GbaIo;

class GbaSerialDevice {
public:
    GbaSerialDevice() = default;
    GbaSerialDevice(const GbaSerialDevice&) = delete;
    GbaSerialDevice& operator=(const GbaSerialDevice&) = delete;
    // Detaches from the owner without telling this (half-destroyed) object.
    virtual ~GbaSerialDevice();

    // The register at `offset` (even, from 0x04000000).
    virtual std::uint16_t read(std::uint32_t offset) = 0;
    // Only the bits selected by `mask` (0x00FF, 0xFF00 or 0xFFFF) are written.
    virtual void write(std::uint32_t offset, std::uint16_t value, std::uint16_t mask) = 0;
    virtual void step(std::uint32_t cycles) = 0;
    // Cycles until the next event, 0xFFFFFFFF for none.
    virtual std::uint32_t cycles_to_event() = 0;
    // Called after the device was attached or detached.
    virtual void link_changed() {}

    // Requests the serial interrupt on the owner; nothing when detached.
    void raise_irq();

    GbaIo* owner = nullptr;
};

} // namespace gba

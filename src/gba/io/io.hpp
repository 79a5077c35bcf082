// The IO register block at 0x04000000-0x040003FF, a value member of the bus:
// the register bytes as the guest sees them and the state behind them
// (interrupt request and enable, halt, keypad inputs, DMA latches and
// counters, timers, serial transfer). The bus hands every IO access here by
// width with the offset from 0x04000000; the picture chip renders from `regs`
// as they stand. Accesses never fail: what lies past 0x3FF reads 0, changes
// nothing and is counted (and, with HALVANE_VERBOSE_IO_WARNINGS, reported).
// No access allocates or takes a lock; the block belongs to the guest thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gba/io/registers.hpp"
#include "gba/snapshot.hpp"

namespace armv4t {
class Bus;
}

namespace gba {

class GbaApu;
class GbaPpu;
class GbaSerialDevice;

class GbaIo {
public:
    static constexpr std::size_t kStateSize = 1169; // the IO_0 payload

    GbaIo();
    // Detaches the serial device, if one is attached.
    ~GbaIo();
    GbaIo(const GbaIo&) = delete;
    GbaIo& operator=(const GbaIo&) = delete;

    std::uint8_t read8(std::uint32_t offset);
    std::uint16_t read16(std::uint32_t offset);
    std::uint32_t read32(std::uint32_t offset);
    void write8(std::uint32_t offset, std::uint8_t value);
    // `capture`: whether the write enters the MMIO capture ring; the bus passes true.
    void write16(std::uint32_t offset, std::uint16_t value, bool capture);
    void write32(std::uint32_t offset, std::uint32_t value);

    void raise_irq(std::uint16_t bits) {
        store16(kRegIf, static_cast<std::uint16_t>(irq_flags() | bits));
    }
    bool irq_pending() const { return (irq_enable() & irq_flags()) != 0 && irq_master(); }
    std::uint16_t irq_enable() const { return load16(kRegIe); }
    std::uint16_t irq_flags() const { return load16(kRegIf); }
    bool irq_master() const { return (regs[kRegIme] & 1) != 0; }
    // A halt ends as soon as an enabled request is flagged, whatever IME and
    // CPSR.I say, a stop only for a keypad, serial or cartridge one; whether
    // the interrupt is then taken is the caller's matter. True when this call
    // ended the halt.
    bool end_halt_on_request() {
        if (halted == 0 || (irq_enable() & irq_flags() & wake_mask()) == 0)
            return false;
        halted = 0;
        stopped = 0;
        return true;
    }
    // Stopped, with no request yet that would end it.
    bool stopped_asleep() const {
        return stopped != 0 && (irq_enable() & irq_flags() & kStopWakeIrqs) == 0;
    }
    // As stored: interrupt enables in bits 3-5, the VCount target in bits 8-15.
    std::uint16_t dispstat() const { return load16(kRegDispstat); }

    // Ten bits, active low; KEYINPUT reads as the AND of both inputs.
    void set_host_keys(std::uint16_t keys);
    void set_automation_keys(std::uint16_t keys);

    // Counts one access past the block and reports it (once per distinct access) when verbose.
    void report_unhandled(std::uint32_t offset, std::uint32_t value, bool is_write,
                          std::uint8_t width);

    // The IO_0 payload (kStateSize bytes). Loading takes what is there, zeros for the rest.
    void save_state(std::vector<std::uint8_t>& out) const;
    void load_state(SnapshotReader& in);
    // FNV-1a over the registers, the halt flag, the timers and the DMA latches.
    std::uint64_t state_digest() const;
    // One line of the interrupt, timer and DMA state, cut to fit `size`;
    // answers the length formatted (the piece cut short counted whole).
    std::int32_t format_debug_line(char* buffer, std::int32_t size) const;

    // DMA (dma.cpp). Every unit goes through `dma_bus`, so IO, save-chip and
    // FIFO writes behave as CPU accesses do; a null `dma_bus` makes all of it
    // do nothing. The bus cost is not charged here but added to
    // `dma_stall_cycles`.
    //
    // The immediate transfer of a channel, as its enable edge starts it.
    void dma_run(std::uint32_t channel);
    // Every enabled channel started by VBlank (1) or HBlank (2), in channel order.
    void dma_trigger(std::uint32_t timing);
    // Whether any channel is enabled: with none, a trigger starts nothing.
    bool dma_any_enabled() const {
        return ((regs[kRegDma0cntH + 1] | regs[kRegDma0cntH + kDmaStride + 1] |
                 regs[kRegDma0cntH + 2 * kDmaStride + 1] |
                 regs[kRegDma0cntH + 3 * kDmaStride + 1]) &
                0x80) != 0;
    }
    // A direct-sound FIFO wants refilling: one four-word burst on channel 1 or 2.
    void dma_fifo_request(std::uint32_t channel);
    // Bus cycles of a transfer of `count` units from `src` to `dst`.
    std::uint32_t dma_cycles(std::uint32_t src, std::uint32_t dst, bool word, std::uint32_t count);

    // Timers (timers.cpp), stepped by the catch-up rather than per
    // instruction. A step passes every overflow inside it: reloads, overflow
    // requests, cascades into count-up timers and, for timers 0 and 1, the
    // sound FIFOs' samples and their refill DMA.
    void timers_step(std::uint32_t cycles);
    // Cycles until the first overflow of an enabled, prescaled timer (at
    // least 1); 0xFFFFFFFF when none runs. Count-up timers follow the one below.
    std::uint32_t cycles_to_timer_overflow() const;
    // Whether any timer is enabled: with none, a step counts nothing and no
    // overflow is due. Asked inline at every device slice.
    bool timers_any_enabled() const {
        return ((timer_control[0] | timer_control[1] | timer_control[2] | timer_control[3]) &
                0x0080) != 0;
    }

    // Serial port (serial.cpp). Without a device, internal-clock transfers
    // complete after their transfer time with all ones received.
    void sio_step(std::uint32_t cycles);
    // The device's next event, or the cycles left of the running transfer
    // (at least 1); 0xFFFFFFFF for none.
    std::uint32_t cycles_to_sio_event() const;
    // Whether the serial port can have an event: a device attached or a
    // transfer running. Without either a step does nothing and no event is due.
    bool sio_active() const { return serial != nullptr || sio_busy != 0; }
    // Attaches a device (which then owns the serial registers) or, with null,
    // detaches the current one; either way a transfer in progress is dropped.
    // Throws std::logic_error, changing nothing, for a device of another block.
    void attach_serial(GbaSerialDevice* device);

    GbaSerialDevice* serial = nullptr; // link-port device owning the serial registers
    GbaPpu* ppu = nullptr;             // null: DISPSTAT and VCOUNT read without live bits
    armv4t::Bus* dma_bus = nullptr;    // the bus DMA moves through
    GbaApu* apu = nullptr;             // set by the owning bus
    std::uint8_t regs[kRegBlockSize] = {};
    std::uint8_t halted = 0; // set by a byte write to HALTCNT, cleared by the runtime
    // Set with `halted` by a byte write of bit 7 (STOP); cleared when the halt ends.
    std::uint8_t stopped = 0;
    std::uint16_t host_keys = kKeyinputReleased;
    std::uint16_t automation_keys = kKeyinputReleased;
    std::uint64_t unhandled_count = 0;
    std::uint64_t dma_runs[4] = {};
    std::uint64_t dma_words[4] = {};
    std::uint16_t timer_reload[4] = {};
    std::uint16_t timer_counter[4] = {};
    std::uint16_t timer_control[4] = {};
    std::uint32_t timer_prescale_acc[4] = {};
    std::uint32_t dma_src[4] = {};
    std::uint32_t dma_dst[4] = {};
    std::uint8_t sio_busy = 0;
    std::uint32_t sio_cycles_left = 0;
    std::uint32_t dma_stall_cycles = 0; // charged to the CPU and zeroed by the runtime

private:
    std::uint16_t load16(std::uint32_t offset) const {
        return static_cast<std::uint16_t>(regs[offset] | (regs[offset + 1] << 8));
    }
    void store16(std::uint32_t offset, std::uint16_t value) {
        regs[offset] = static_cast<std::uint8_t>(value);
        regs[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    std::uint32_t load32(std::uint32_t offset) const {
        return load16(offset) | (static_cast<std::uint32_t>(load16(offset + 2)) << 16);
    }
    std::uint16_t live_dispstat() const;
    void update_keyinput();
    void check_keypad_irq();
    std::uint16_t wake_mask() const { return stopped != 0 ? kStopWakeIrqs : 0xFFFF; }
    void notify_affine(std::uint32_t offset);

    // The halfword writes whose side effects belong to the DMA controller,
    // the timers and the serial port (dma.cpp, timers.cpp, serial.cpp).
    void write_dma_control(std::uint32_t channel, std::uint16_t value);
    void write_timer(std::uint32_t offset, std::uint16_t value);
    void write_siocnt(std::uint16_t value);
    // After a payload load: a consistent serial transfer and accumulators
    // below their prescalers (timers.cpp, serial.cpp).
    void timers_after_load();
    void sio_after_load();
    void timer_fifo_service(std::uint32_t timer);
    void detach_serial();

    // Transfers in progress bound the starts nested inside them (dma.cpp).
    bool dma_enter(std::uint32_t channel, std::uint32_t count);
    void dma_leave() { --dma_in_progress_; }

    std::uint32_t dma_in_progress_ = 0;
    std::uint32_t dma_nested_units_ = 0;     // moved by starts nested in the outermost transfer
    std::uint64_t dma_nesting_refusals_ = 0; // starts refused since construction
};

// Whether KEYCNT asks for the keypad request with KEYINPUT (active low) as
// it stands: enabled, and any (OR) or all (AND) of its selected keys held.
// Selecting no key asks for nothing.
inline bool keypad_irq_condition(std::uint16_t keycnt, std::uint16_t keyinput) {
    const std::uint16_t selected = keycnt & kKeyinputReleased;
    const std::uint16_t held = selected & ~keyinput;
    if ((keycnt & kKeycntIrqEnable) == 0 || selected == 0)
        return false;
    return (keycnt & kKeycntAnd) != 0 ? held == selected : held != 0;
}

// Forgets which unhandled accesses were reported (the switch stays as read).
void reset_unhandled_io_warnings_for_tests();
// Forgets the cached HALVANE_DMA_WATCH_ADDR values; the next transfers read it again.
void reset_dma_watch_for_tests();

} // namespace gba

// Reads and writes by width. Every width has its own order of rules: which
// registers are live, which only store, which acknowledge, and which pass
// through the sound chip first.
#include "gba/io/io.hpp"

#include "gba/apu/apu.hpp"
#include "gba/io/mmio_capture.hpp"
#include "gba/io/serial.hpp"
#include "gba/ppu/ppu.hpp"

namespace gba {

namespace {

// Highest offset inside the block. A wider access has to start low enough to end here, so the
// halfword and word checks subtract 1 and 3 from it.
constexpr std::uint32_t kLast = gba::kRegBlockSize - 1;

// The subtraction is unsigned, so an offset below the first sound register wraps to a huge number
// and one comparison tests both ends. The other range tests here rely on the same wrap.
bool is_sound(std::uint32_t offset) {
    return offset - kRegSoundFirst <= kRegSoundLast - kRegSoundFirst;
}

// The registers an attached link-port device owns.
bool is_serial(std::uint32_t offset) {
    return offset - kRegSiodata32 <= kRegSerialLast - kRegSiodata32 || offset - kRegRcnt <= 1;
}

// `half` with the byte at `offset` (its low or high byte) replaced.
std::uint16_t with_byte(std::uint16_t half, std::uint32_t offset, std::uint8_t value) {
    // Writing 0xAB at an odd offset into 0x1234 gives shift 8, keeps 0x34 and yields 0xAB34.
    const unsigned shift = 8 * (offset & 1);
    return static_cast<std::uint16_t>((half & ~(0xFFu << shift)) | (unsigned{value} << shift));
}

// True only for the even first byte of each of the four control halfwords, so byte callers must
// clear bit 0 before asking.
bool is_dma_control(std::uint32_t offset) {
    return offset - kRegDma0cntH <= 3 * kDmaStride && (offset - kRegDma0cntH) % kDmaStride == 0;
}

void capture(std::uint32_t offset, std::uint32_t value, std::uint32_t width) {
    if (mmio_capture_enabled())
        mmio_capture_record(kIoBase + offset, value, width);
}

} // namespace

GbaIo::GbaIo() {
    // Keys are active low: leaving this register at zero would read as every key held.
    store16(kRegKeyinput, kKeyinputReleased);
    store16(kRegSoundBias, 0x0200);
}

// Builds the value to return without touching the stored register. It dereferences `ppu`
// unchecked, so callers test for null first.
std::uint16_t GbaIo::live_dispstat() const {
    const std::uint16_t stored = dispstat();
    auto live = static_cast<std::uint16_t>(stored & ~std::uint32_t{kDispstatStatus});
    if (ppu->line > GbaPpu::kVblankLine - 1)
        live |= kDispstatVblank;
    if (ppu->dot > GbaPpu::kHblankDot - 1)
        live |= kDispstatHblank;
    if (static_cast<std::uint32_t>(stored >> kDispstatTargetShift) == ppu->line)
        live |= kDispstatVcountMatch;
    return live;
}

void GbaIo::set_host_keys(std::uint16_t keys) {
    host_keys = keys & kKeyinputReleased;
    update_keyinput();
}

void GbaIo::set_automation_keys(std::uint16_t keys) {
    automation_keys = keys & kKeyinputReleased;
    update_keyinput();
}

void GbaIo::update_keyinput() {
    // With active-low bits, AND makes a key read as held when either input holds it: 0x3FE and
    // 0x3FD combine to 0x3FC, two keys down.
    store16(kRegKeyinput, host_keys & automation_keys);
    // The condition is tested on every call, not only on a change, so keys that still satisfy
    // KEYCNT raise the request again even after it was acknowledged.
    check_keypad_irq();
}

// Looked at where either side of the condition changes: the keys, KEYCNT.
void GbaIo::check_keypad_irq() {
    if (keypad_irq_condition(load16(kRegKeycnt), load16(kRegKeyinput)))
        raise_irq(kIrqKeypad);
}

// BG2X/BG2Y at 0x28-0x2F, BG3X/BG3Y at 0x38-0x3F: the next line reloads the point.
void GbaIo::notify_affine(std::uint32_t offset) {
    if (ppu == nullptr)
        return;
    // Only the starting offset decides which coordinate is marked: the first four bytes of the
    // pair are X, the last four Y.
    if (offset - kRegBg2x <= 7)
        ppu->mark_affine_reference_written(2, offset >= kRegBg2y);
    else if (offset - kRegBg3x <= 7)
        ppu->mark_affine_reference_written(3, offset >= kRegBg3y);
}

std::uint8_t GbaIo::read8(std::uint32_t offset) {
    // An attached device answers before the range check and the stored bytes. It deals in
    // halfwords, so the aligned one is fetched and the wanted byte shifted down.
    if (serial != nullptr && is_serial(offset))
        return static_cast<std::uint8_t>(serial->read(offset & ~1u) >> (8 * (offset & 1)));
    if (offset > kLast) {
        report_unhandled(offset, 0, false, 1);
        return 0;
    }
    if (offset == kRegPostflg)
        return regs[kRegPostflg] & 1;
    if (ppu != nullptr) {
        if (offset == kRegVcount)
            return static_cast<std::uint8_t>(ppu->line);
        if (offset == kRegDispstat)
            return static_cast<std::uint8_t>(live_dispstat());
    }
    return regs[offset];
}

std::uint16_t GbaIo::read16(std::uint32_t offset) {
    if (serial != nullptr && is_serial(offset))
        return serial->read(offset);
    if (offset > kLast - 1) {
        report_unhandled(offset, 0, false, 2);
        return 0;
    }
    if (offset == kRegVcount)
        return ppu != nullptr ? static_cast<std::uint16_t>(ppu->line) : 0;
    if (offset == kRegDispstat && ppu != nullptr)
        return live_dispstat();
    // The first halfword of each timer reads as its running count, while a write there goes to
    // `write_timer`. Offset 0x104 gives index 1; the control halfwords fall through to the stored
    // bytes.
    if (offset - kRegTm0cntL <= 3 * kTimerStride && (offset & 3) == 0)
        return timer_counter[(offset - kRegTm0cntL) >> 2];
    return load16(offset);
}

std::uint32_t GbaIo::read32(std::uint32_t offset) {
    if (offset > kLast - 3) {
        report_unhandled(offset, 0, false, 4);
        return 0;
    }
    // Going through `read16` twice keeps live registers live in a word read: DISPSTAT and VCOUNT
    // both come from the picture chip.
    return read16(offset) | (static_cast<std::uint32_t>(read16(offset + 2)) << 16);
}

void GbaIo::write8(std::uint32_t offset, std::uint8_t value) {
    if (serial != nullptr && is_serial(offset)) {
        const unsigned shift = 8 * (offset & 1);
        // The mask tells the device which byte is real: 0x5A at an odd offset arrives as 0x5A00
        // with mask 0xFF00.
        serial->write(offset & ~1u, static_cast<std::uint16_t>(value << shift),
                      static_cast<std::uint16_t>(0x00FF << shift));
        return;
    }
    // Handled ahead of the range check, so the write is captured but neither stored nor counted as
    // unhandled.
    if (offset == kRegUndocumented8) {
        capture(offset, value, 1);
        return;
    }
    if (offset > kLast) {
        report_unhandled(offset, value, true, 1);
        return;
    }
    capture(offset, value, 1);
    if (apu != nullptr && is_sound(offset)) {
        apu->write8(offset, value);
        regs[offset] = value;
        return;
    }
    // A byte of a timer's registers or a DMA control word acts as the whole
    // halfword would, with the other byte as it stands: the enable bit armed
    // by a byte starts the timer or the transfer, as on the console.
    if (offset - kRegTm0cntL <= 4 * kTimerStride - 1) {
        const std::uint32_t half = offset & ~1u;
        const std::uint32_t n = (half - kRegTm0cntL) / kTimerStride;
        // The other byte comes from the reload latch, not from the running count that reads show.
        // With reload 0x1234, writing 0xFF to the high byte passes on 0xFF34 whatever the counter
        // holds.
        const std::uint16_t other = (half & 3) == 0 ? timer_reload[n] : timer_control[n];
        write_timer(half, with_byte(other, offset, value));
        return;
    }
    if (is_dma_control(offset & ~1u)) {
        const std::uint32_t half = offset & ~1u;
        write_dma_control((half - kRegDma0cntH) / kDmaStride,
                          with_byte(load16(half), offset, value));
        return;
    }
    if (offset == kRegPostflg) {
        regs[offset] = value & 1;
    } else if (offset == kRegHaltcnt) {
        // Both modes set `halted`; bit 7 adds `stopped`, which narrows the requests that can wake
        // the CPU.
        halted = 1;
        stopped = (value & 0x80) != 0 ? 1 : 0;
        regs[offset] = value;
    } else if (offset > kRegHaltcnt) {
        regs[offset] = value;
    } else if (offset >= kRegKeycnt) {
        // Writing a one acknowledges that request: flags 0x09 written with 0x01 become 0x08. A
        // plain store would set requests instead of clearing them.
        if (offset == kRegIf || offset == kRegIf + 1)
            regs[offset] &= static_cast<std::uint8_t>(~value);
        else
            regs[offset] = value;
        // Runs after the store, since the check reads KEYCNT back from the register bytes.
        if (offset - kRegKeycnt <= 1)
            check_keypad_irq();
    } else if (offset < kRegKeyinput) {
        regs[offset] = value;
        notify_affine(offset);
    }
    // KEYINPUT (0x130-0x131) is read-only.
}

void GbaIo::write16(std::uint32_t offset, std::uint16_t value, bool capture_on) {
    if (serial != nullptr && is_serial(offset)) {
        serial->write(offset, value, 0xFFFF);
        return;
    }
    if (offset > kLast - 1) {
        report_unhandled(offset, value, true, 2);
        return;
    }
    // `write32` passes false because it has already recorded the whole word; capturing the halves
    // too would enter one guest write three times.
    if (capture_on)
        capture(offset, value, 2);
    // The sound chip sees SOUNDCNT_H's FIFO reset bits; the register keeps none of them.
    const auto stored =
        static_cast<std::uint16_t>(offset == kRegSoundcntH ? value & kSoundcntHStored : value);
    if (apu != nullptr && is_sound(offset)) {
        apu->write16(offset, value);
        store16(offset, stored);
        return;
    }
    if (offset == kRegSiocnt) {
        // Reached only without an attached device, which would have taken the write at the top.
        write_siocnt(value);
    } else if (offset > kRegSiocnt) {
        // Acknowledges by ones, as the byte path does, but across all sixteen flags at once.
        if (offset == kRegIf)
            store16(kRegIf, static_cast<std::uint16_t>(irq_flags() & ~value));
        else if (offset != kRegKeyinput)
            store16(offset, value);
        if (offset == kRegKeycnt)
            check_keypad_irq();
    } else if (offset == kRegVcount) {
        // read-only by halfword
    } else if (offset == kRegDispstat) {
        // The guest cannot write the status bits: they are kept from the stored value while the
        // enables and target come from `value`.
        const std::uint32_t status = kDispstatStatus;
        store16(kRegDispstat,
                static_cast<std::uint16_t>((value & ~status) | (dispstat() & status)));
    } else if (offset - kRegTm0cntL <= 3 * kTimerStride + 2) {
        write_timer(offset, value);
    } else if (is_dma_control(offset)) {
        write_dma_control((offset - kRegDma0cntH) / kDmaStride, value);
    } else {
        store16(offset, stored);
        // A halfword from the last byte of a reference point lies mostly beyond it.
        if (offset != kRegBg2y + 3 && offset != kRegBg3y + 3)
            notify_affine(offset);
    }
}

void GbaIo::write32(std::uint32_t offset, std::uint32_t value) {
    if (offset > kLast - 3) {
        report_unhandled(offset, value, true, 4);
        return;
    }
    capture(offset, value, 4);
    const auto low = static_cast<std::uint16_t>(value);
    const auto high = static_cast<std::uint16_t>(value >> 16);
    if (apu != nullptr && is_sound(offset)) {
        apu->write32(offset, value);
        // A word written at SOUNDCNT_L carries SOUNDCNT_H in its upper half, so that half needs
        // the same masking as a halfword write.
        if (offset == kRegSoundcntL) {
            store16(kRegSoundcntL, low);
            store16(kRegSoundcntH, high & kSoundcntHStored);
        } else {
            store16(offset, low);
            store16(offset + 2, high);
        }
        return;
    }
    // The low half must go first. In a timer's word it holds the reload and in a DMA channel's the
    // count, and both have to be in place before the high half, the control, can start anything.
    write16(offset, low, false);
    write16(offset + 2, high, false);
}

} // namespace gba

// The four timers: TMxCNT writes, the catch-up's step and its distance to the
// next overflow, and the sound-FIFO feeding on overflows of timers 0 and 1.
// The control copy taken from halfword writes, not the register bytes, drives
// a timer; TMxCNT_L's bytes mirror the counter after every step that ticked.
#include "gba/apu/apu.hpp"
#include "gba/io/io.hpp"

namespace gba {

namespace {

constexpr std::uint16_t kCountUp = 0x0004;
constexpr std::uint16_t kIrqOnOverflow = 0x0040;
constexpr std::uint16_t kEnable = 0x0080;
constexpr std::uint32_t kPrescale[4] = {1, 64, 256, 1024};

std::uint32_t prescaler(std::uint16_t control) {
    return kPrescale[control & 3];
}

bool counts_up(std::uint32_t n, std::uint16_t control) {
    return n != 0 && (control & kCountUp) != 0;
}

} // namespace

void GbaIo::write_timer(std::uint32_t offset, std::uint16_t value) {
    const std::uint32_t n = (offset - kRegTm0cntL) >> 2;
    switch (offset & 3) {
    case 0:
        timer_reload[n] = value;
        store16(offset, value);
        break;
    case 2: {
        const std::uint16_t old = timer_control[n];
        timer_control[n] = value;
        store16(offset, value);
        if ((old & kEnable) == 0 && (value & kEnable) != 0) {
            timer_counter[n] = timer_reload[n];
            timer_prescale_acc[n] = 0;
            store16(offset - 2, timer_reload[n]);
        }
        break;
    }
    default:
        store16(offset, value);
        break;
    }
}

// Both FIFO needs are taken before the sample moves either FIFO.
void GbaIo::timer_fifo_service(std::uint32_t timer) {
    const std::uint16_t soundcnt_h = load16(kRegSoundcntH);
    const bool need_a = ((soundcnt_h >> 10) & 1) == timer && apu->fifo_needs_refill(0);
    const bool need_b = ((soundcnt_h >> 14) & 1) == timer && apu->fifo_needs_refill(1);
    apu->on_timer_overflow(timer);
    if (need_a)
        dma_fifo_request(1);
    if (need_b)
        dma_fifo_request(2);
}

void GbaIo::timers_step(std::uint32_t cycles) {
    if (!timers_any_enabled())
        return;
    std::uint64_t overflows[4] = {};
    for (std::uint32_t n = 0; n < 4; ++n) {
        const std::uint16_t control = timer_control[n];
        if ((control & kEnable) == 0)
            continue;
        std::uint64_t ticks;
        if (counts_up(n, control)) {
            ticks = overflows[n - 1];
        } else {
            const std::uint32_t p = prescaler(control);
            const std::uint64_t t = std::uint64_t{timer_prescale_acc[n]} + cycles;
            timer_prescale_acc[n] = static_cast<std::uint32_t>(t % p);
            ticks = t / p;
        }
        if (ticks == 0)
            continue;

        std::uint64_t c = timer_counter[n];
        const std::uint64_t room = 0x10000 - c;
        if (ticks < room) {
            c += ticks;
        } else {
            ticks -= room;
            const std::uint16_t reload = timer_reload[n];
            const std::uint64_t period = 0x10000 - std::uint64_t{reload};
            if (n < 2 && apu != nullptr) {
                // Every overflow plays a sample and may refill its FIFO.
                for (;;) {
                    timer_counter[n] = reload;
                    ++overflows[n];
                    if ((control & kIrqOnOverflow) != 0)
                        raise_irq(static_cast<std::uint16_t>(kIrqTimer0 << n));
                    timer_fifo_service(n);
                    if (ticks < period)
                        break;
                    ticks -= period;
                }
            } else {
                // Nothing happens per overflow here but counting, so count at once.
                overflows[n] = 1 + ticks / period;
                ticks %= period;
                if ((control & kIrqOnOverflow) != 0)
                    raise_irq(static_cast<std::uint16_t>(kIrqTimer0 << n));
            }
            c = reload + ticks;
        }
        timer_counter[n] = static_cast<std::uint16_t>(c);
        store16(kRegTm0cntL + kTimerStride * n, timer_counter[n]);
    }
}

std::uint32_t GbaIo::cycles_to_timer_overflow() const {
    std::uint32_t r = 0xFFFFFFFF;
    if (!timers_any_enabled())
        return r;
    for (std::uint32_t n = 0; n < 4; ++n) {
        const std::uint16_t control = timer_control[n];
        if ((control & kEnable) == 0 || counts_up(n, control))
            continue;
        const std::uint64_t d = (0x10000 - std::uint64_t{timer_counter[n]}) * prescaler(control);
        const std::uint64_t acc = timer_prescale_acc[n];
        const std::uint64_t distance = acc < d ? d - acc : 1;
        if (distance < r)
            r = static_cast<std::uint32_t>(distance);
    }
    return r;
}

// A payload may carry an accumulator far above its prescaler, which would
// make the next step tick billions of times; only the remainder matters.
void GbaIo::timers_after_load() {
    for (std::uint32_t n = 0; n < 4; ++n)
        timer_prescale_acc[n] %= prescaler(timer_control[n]);
}

} // namespace gba

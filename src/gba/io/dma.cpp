// The four DMA channels: the control write with its enable edge, immediate,
// VBlank/HBlank and sound-FIFO transfers, their bus cost and the optional
// watch report of every unit written to one address.
//
// A transfer runs whole in one call. An immediate transfer may write another
// channel's control and so start it inside itself; such nested starts are
// bounded in depth and in units, so channels that keep re-enabling each other
// cannot exhaust the native stack or run without end.
#include <cstdio>
#include <cstdlib>

#include "armv4t/bus.hpp"
#include "gba/io/io.hpp"

namespace gba {

namespace {

constexpr std::uint32_t kAddressMask = 0x0FFFFFFF;

constexpr std::uint16_t kRepeat = 0x0200;
constexpr std::uint16_t kWordUnit = 0x0400;
constexpr std::uint16_t kIrqAtEnd = 0x4000;
constexpr std::uint16_t kEnable = 0x8000;
// Enabled, start timing 3, word unit: what a sound-FIFO channel must hold.
constexpr std::uint16_t kFifoControl = kEnable | 0x3000 | kWordUnit;

// Nested starts: at most four inside the outermost transfer at once, and
// 65,536 units in all under one outermost transfer.
constexpr std::uint32_t kMaxNested = 4;
constexpr std::uint32_t kNestedUnitBudget = 0x10000;

constexpr std::uint32_t sad(std::uint32_t n) {
    return kRegDma0sad + kDmaStride * n;
}
constexpr std::uint32_t dad(std::uint32_t n) {
    return kRegDma0dad + kDmaStride * n;
}
constexpr std::uint32_t cnt_l(std::uint32_t n) {
    return kRegDma0cntL + kDmaStride * n;
}
constexpr std::uint32_t cnt_h(std::uint32_t n) {
    return kRegDma0cntH + kDmaStride * n;
}

// CNT_L as a unit count: 0 is the largest count the channel can take.
constexpr std::uint32_t unit_count(std::uint32_t n, std::uint16_t cnt) {
    return cnt != 0 ? cnt : n == 3 ? 0x10000 : 0x4000;
}

constexpr std::uint32_t start_timing(std::uint16_t control) {
    return (control >> 12) & 3;
}

// Address step per unit for a 2-bit control: 0 up, 1 down, 2 fixed; 3 is up
// except for the source of VBlank/HBlank transfers, where it stays put.
std::uint32_t address_step(std::uint32_t control, std::uint32_t size, bool three_is_fixed) {
    switch (control & 3) {
    case 1:
        return 0u - size;
    case 2:
        return 0;
    case 3:
        return three_is_fixed ? 0 : size;
    default:
        return size;
    }
}

// One cached HALVANE_DMA_WATCH_ADDR per kind of transfer, read at the first
// transfer of that kind.
struct Watch {
    bool read = false;
    bool on = false;
    std::uint32_t address = 0;
};

Watch g_watch_immediate;
Watch g_watch_timed;

Watch watch_of(Watch& w) {
    if (!w.read) {
        w.read = true;
        w.on = false;
        if (const char* text = std::getenv("HALVANE_DMA_WATCH_ADDR")) {
            // Any base; a negative result (also what a too large number gives) is off.
            const auto value = static_cast<std::int64_t>(std::strtoull(text, nullptr, 0));
            w.on = value >= 0;
            w.address = static_cast<std::uint32_t>(value);
        }
    }
    return w;
}

// Moves `count` units from `src` to `dst`, stepping both; calls `report` for
// each unit written to the watched address.
template <bool Word, typename Report>
void copy_units(armv4t::Bus& bus, std::uint32_t& src_io, std::uint32_t& dst_io,
                std::uint32_t src_step, std::uint32_t dst_step, std::uint32_t count,
                const Watch watch, Report&& report) {
    // Locals, so the addresses stay in registers across the virtual calls.
    std::uint32_t src = src_io, dst = dst_io;
    for (std::uint32_t i = 0; i < count; ++i) {
        if constexpr (Word)
            bus.write32(dst, bus.read32(src));
        else
            bus.write16(dst, bus.read16(src));
        if (watch.on && dst == watch.address) [[unlikely]]
            report(i, src, dst, Word ? bus.read32(dst) : bus.read16(dst));
        src += src_step;
        dst += dst_step;
    }
    src_io = src;
    dst_io = dst;
}

template <typename Report>
void copy_units(armv4t::Bus& bus, bool word, std::uint32_t& src, std::uint32_t& dst,
                std::uint32_t src_step, std::uint32_t dst_step, std::uint32_t count,
                const Watch watch, Report&& report) {
    if (word)
        copy_units<true>(bus, src, dst, src_step, dst_step, count, watch, report);
    else
        copy_units<false>(bus, src, dst, src_step, dst_step, count, watch, report);
}

} // namespace

void reset_dma_watch_for_tests() {
    g_watch_immediate = Watch{};
    g_watch_timed = Watch{};
}

// A rising enable latches the addresses; with start timing 0 the channel runs
// at once. Byte writes never get here: they only store.
void GbaIo::write_dma_control(std::uint32_t channel, std::uint16_t value) {
    const std::uint16_t old = load16(cnt_h(channel));
    store16(cnt_h(channel), value);
    if ((value & kEnable) == 0 || (old & kEnable) != 0)
        return;
    dma_src[channel] = load32(sad(channel)) & kAddressMask;
    dma_dst[channel] = load32(dad(channel));
    if (start_timing(value) == kDmaStartNow)
        dma_run(channel);
}

std::uint32_t GbaIo::dma_cycles(std::uint32_t src, std::uint32_t dst, bool word,
                                std::uint32_t count) {
    if (dma_bus == nullptr || count == 0)
        return 0;
    const std::uint8_t width = word ? 4 : 2;
    const std::uint32_t first =
        dma_bus->access_cycles(src, width, false) + dma_bus->access_cycles(dst, width, false) + 2;
    const std::uint32_t rest =
        dma_bus->access_cycles(src, width, true) + dma_bus->access_cycles(dst, width, true);
    return first + (count - 1) * rest;
}

bool GbaIo::dma_enter(std::uint32_t channel, std::uint32_t count) {
    if (dma_in_progress_ == 0) {
        dma_nested_units_ = 0;
    } else {
        if (dma_in_progress_ > kMaxNested || count > kNestedUnitBudget - dma_nested_units_) {
            ++dma_nesting_refusals_;
            if ((dma_nesting_refusals_ & (dma_nesting_refusals_ - 1)) == 0)
                std::fprintf(stderr, "[gba:io] DMA nesting limit reached (ch=%u)\n", channel);
            return false;
        }
        dma_nested_units_ += count;
    }
    ++dma_in_progress_;
    return true;
}

// The registers, not the latches, give the addresses; the count is read anew.
// A refused nested start leaves the channel enabled, as repeat would.
void GbaIo::dma_run(std::uint32_t n) {
    if (dma_bus == nullptr || n > 3)
        return;
    const std::uint16_t control = load16(cnt_h(n));
    const bool word = (control & kWordUnit) != 0;
    const std::uint32_t size = word ? 4 : 2;
    std::uint32_t src = load32(sad(n)) & kAddressMask & ~(size - 1);
    std::uint32_t dst = load32(dad(n)) & kAddressMask & ~(size - 1);
    const std::uint32_t count = unit_count(n, load16(cnt_l(n)));
    if (!dma_enter(n, count))
        return;
    dma_runs[n] += 1;
    dma_words[n] += count;

    const std::uint32_t src_start = src, dst_start = dst;
    copy_units(
        *dma_bus, word, src, dst, address_step(control >> 7, size, false),
        address_step(control >> 5, size, false), count, watch_of(g_watch_immediate),
        [&](std::uint32_t i, std::uint32_t at_src, std::uint32_t at_dst, std::uint32_t value) {
            std::fprintf(stderr,
                         "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X "
                         "size=%u word=%u/%u cnt_h=0x%04X\n",
                         static_cast<int>(n), dst_start, at_dst, at_src, value, size, i, count,
                         static_cast<unsigned>(control));
        });
    dma_stall_cycles += dma_cycles(src_start, dst_start, word, count);

    if ((control & kRepeat) == 0)
        store16(cnt_h(n), control & 0x7FFF);
    if ((control & kIrqAtEnd) != 0)
        raise_irq(static_cast<std::uint16_t>(kIrqDma0 << n));
    dma_leave();
}

// Timed transfers start from the latches and leave them where they end; the
// cost is added before the copy.
void GbaIo::dma_trigger(std::uint32_t timing) {
    if (dma_bus == nullptr || (timing != kDmaStartVblank && timing != kDmaStartHblank))
        return;
    for (std::uint32_t n = 0; n < 4; ++n) {
        const std::uint16_t control = load16(cnt_h(n));
        if ((control & kEnable) == 0 || start_timing(control) != timing)
            continue;
        const bool word = (control & kWordUnit) != 0;
        const std::uint32_t size = word ? 4 : 2;
        const std::uint32_t count = unit_count(n, load16(cnt_l(n)));
        std::uint32_t src = dma_src[n] & ~(size - 1);
        std::uint32_t dst = dma_dst[n] & ~(size - 1);
        if (!dma_enter(n, count))
            continue;
        dma_stall_cycles += dma_cycles(src, dst, word, count);
        copy_units(
            *dma_bus, word, src, dst, address_step(control >> 7, size, true),
            address_step(control >> 5, size, false), count, watch_of(g_watch_timed),
            [&](std::uint32_t i, std::uint32_t at_src, std::uint32_t at_dst, std::uint32_t value) {
                std::fprintf(stderr,
                             "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X "
                             "val=0x%08X size=%u word=%u/%u cnt_h=0x%04X\n",
                             static_cast<int>(timing), static_cast<int>(n), at_dst, at_src, value,
                             size, i, count, static_cast<unsigned>(control));
            });
        dma_runs[n] += 1;
        dma_words[n] += count;
        dma_src[n] = src;
        if ((control & kRepeat) != 0) {
            dma_dst[n] = ((control >> 5) & 3) == 3 ? load32(dad(n)) & kAddressMask : dst;
        } else {
            dma_dst[n] = dst;
            store16(cnt_h(n), control & 0x7FFF);
        }
        if ((control & kIrqAtEnd) != 0)
            raise_irq(static_cast<std::uint16_t>(kIrqDma0 << n));
        dma_leave();
    }
}

// Four words into the FIFO register, which never moves; a latch of 0 means
// the channel has not run since its registers were set, so they give the
// address. Count, repeat and enable are left as they are.
void GbaIo::dma_fifo_request(std::uint32_t n) {
    if (dma_bus == nullptr || (n != 1 && n != 2))
        return;
    const std::uint16_t control = load16(cnt_h(n));
    if ((control & kFifoControl) != kFifoControl)
        return;
    std::uint32_t src = (dma_src[n] != 0 ? dma_src[n] : load32(sad(n)) & kAddressMask) & ~3u;
    std::uint32_t dst = (dma_dst[n] != 0 ? dma_dst[n] : load32(dad(n))) & ~3u;
    if (!dma_enter(n, 4))
        return;
    dma_runs[n] += 1;
    dma_words[n] += 4;
    dma_stall_cycles += dma_cycles(src, dst, true, 4);
    copy_units<true>(*dma_bus, src, dst, address_step(control >> 7, 4, false), 0, 4, Watch{},
                     [](std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {});
    dma_src[n] = src;
    dma_dst[n] = dst;
    if ((control & kIrqAtEnd) != 0)
        raise_irq(static_cast<std::uint16_t>(kIrqDma0 << n));
    dma_leave();
}

} // namespace gba

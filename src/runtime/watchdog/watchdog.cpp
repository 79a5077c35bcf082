// The hang watchdog's trigger and the guest view, both stepped from the
// break check. The clock is consulted only once per 2^20 spinning checks.
#include "runtime/watchdog/watchdog.hpp"

#include <cstdlib>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/clock.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/idle/idle.hpp"

// Starts with only the unread bit set, so the first runtime_watch_step reads the environment and
// replaces that bit with the hang bit or with nothing.
std::uint8_t g_runtime_watch = kWatchUnread;
RuntimeGuestView g_runtime_guest_view;

namespace {

constexpr std::uint64_t kDefaultSeconds = 4;
constexpr std::uint64_t kCheckMask = (1u << 20) - 1;
constexpr std::uint64_t kNsPerSecond = 1000000000ull;

struct Watchdog {
    bool started = false;
    bool fired = false;
    // Clock reading at the last sign of progress; the spinning time is measured from here.
    std::uint64_t progress_ns = 0;
    std::uint64_t last_vblank = 0;
    std::uint64_t last_spin = 0;
    std::uint64_t calls = 0;
};
Watchdog g_dog;

std::uint64_t now_ns() {
    return halvane::platform::default_clock().now_ns();
}

void hang_watch(std::uint32_t halted) {
    Watchdog& d = g_dog;
    // The first check only sets the baseline, so time that passed before the guest ran is not
    // counted as spinning.
    if (!d.started) {
        d.started = true;
        d.progress_ns = now_ns();
        d.last_vblank = g_runtime_vblank_starts;
    }
    if (halted != 0) {
        d.progress_ns = now_ns();
        return;
    }
    // Both counters must have moved since they were last noted. A new VBlank alone, or a new
    // elision alone, does not restart the time.
    if (g_runtime_vcount_spin_elisions != d.last_spin && g_runtime_vblank_starts != d.last_vblank) {
        d.last_spin = g_runtime_vcount_spin_elisions;
        d.last_vblank = g_runtime_vblank_starts;
        d.progress_ns = now_ns();
        return;
    }
    // The counter advances only on spinning checks and is not cleared by progress; the clock is
    // read when its low 20 bits wrap to zero, at check 1048576, 2097152 and so on. Once fired,
    // nothing more is counted.
    if (d.fired || (++d.calls & kCheckMask) != 0)
        return;
    const std::uint64_t now = now_ns();
    // Clamped at zero, since an unsigned difference would wrap to a huge time if the clock read
    // earlier than the noted progress.
    const std::uint64_t spun = now > d.progress_ns ? now - d.progress_ns : 0;
    // Whole seconds, rounded down: with a limit of 4, 3.9 s gives 3 and waits on, 4.0 s gives 4
    // and fires.
    if (spun / kNsPerSecond >= runtime_hang_seconds()) {
        // Set before the report is written, so the report cannot be started a second time.
        d.fired = true;
        runtime_hang_dump();
    }
}

} // namespace

bool runtime_parse_hang_watchdog(const char* value) {
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

std::uint64_t runtime_parse_hang_seconds(const char* value) {
    if (value == nullptr)
        return kDefaultSeconds;
    // Text without leading digits parses as 0 and so gets the default; "12x" gives 12.
    const long long n = std::atoll(value);
    return n < 1 ? kDefaultSeconds : static_cast<std::uint64_t>(n);
}

bool runtime_hang_watchdog_on() {
    static const bool on = runtime_parse_hang_watchdog(std::getenv("HALVANE_HANG_WATCHDOG"));
    return on;
}

std::uint64_t runtime_hang_seconds() {
    static const std::uint64_t seconds =
        runtime_parse_hang_seconds(std::getenv("HALVANE_HANG_SECONDS"));
    return seconds;
}

bool runtime_hang_watchdog_fired() {
    return g_dog.fired;
}

void runtime_publish_guest_view() {
    RuntimeGuestView& v = g_runtime_guest_view;
    v.pc.store(g_cpu.R[15], std::memory_order_relaxed);
    v.cpsr.store(g_cpu.cpsr, std::memory_order_relaxed);
    v.clk.store(g_runtime_clk, std::memory_order_relaxed);
    // Without a PPU the frame and line keep their last values, so a reader has to look at has_ppu
    // first.
    if (const gba::GbaPpu* ppu = g_runtime_ppu) {
        v.ppu_frame.store(ppu->frame_count, std::memory_order_relaxed);
        v.vcount.store(ppu->vcount, std::memory_order_relaxed);
        v.has_ppu.store(1, std::memory_order_relaxed);
    } else {
        v.has_ppu.store(0, std::memory_order_relaxed);
    }
}

void runtime_watch_step(std::uint32_t halted) {
    if ((g_runtime_watch & kWatchUnread) != 0) {
        // Only the unread bit is dropped; a publish bit set before the first check survives.
        g_runtime_watch &= static_cast<std::uint8_t>(~kWatchUnread);
        if (runtime_hang_watchdog_on())
            g_runtime_watch |= kWatchHang;
    }
    if ((g_runtime_watch & kWatchPublish) != 0)
        runtime_publish_guest_view();
    if ((g_runtime_watch & kWatchHang) != 0)
        hang_watch(halted);
}

void halvane::watchdog_reset_for_tests() {
    // A fresh struct also clears started, so the next check takes a new baseline.
    g_dog = {};
    RuntimeGuestView& v = g_runtime_guest_view;
    v.pc = 0;
    v.cpsr = 0;
    v.clk = 0;
    v.has_ppu = 0;
    v.ppu_frame = 0;
    v.vcount = 0;
}

// Watching the running guest from outside: the hang watchdog that the break
// check steps, the report it writes once when the guest spins for seconds
// without halting, and the guest view the break check publishes for the PC
// sampler thread (which never reads g_cpu).
#pragma once

#include <atomic>
#include <cstdint>

// What the break check does beyond its common path, as bits; zero once the
// switches are read and neither the watchdog nor the sampler is on.
inline constexpr std::uint8_t kWatchHang = 1;    // HALVANE_HANG_WATCHDOG is on
inline constexpr std::uint8_t kWatchPublish = 2; // the sampler runs
inline constexpr std::uint8_t kWatchUnread = 0x80;
extern std::uint8_t g_runtime_watch;

// The break check's watchdog step; `halted` is the IO block's halt flag.
void runtime_watch_step(std::uint32_t halted);

// The hang report: standard error, "hang_dump.log", "hang_fp_tail.csv" and
// "hang_trace.csv" in the working directory. Nothing without a bus.
void runtime_hang_dump();

// HALVANE_HANG_WATCHDOG: set, not empty and not starting with '0'.
bool runtime_parse_hang_watchdog(const char* value);
// HALVANE_HANG_SECONDS: decimal, 4 when unset or below 1.
std::uint64_t runtime_parse_hang_seconds(const char* value);
// The two switches as read (reading them on first use).
bool runtime_hang_watchdog_on();
std::uint64_t runtime_hang_seconds();
bool runtime_hang_watchdog_fired();

// The guest as the sampler sees it: written by the guest thread at each
// break check while the sampler runs, read relaxed (a stale value is noise).
struct RuntimeGuestView {
    std::atomic<std::uint32_t> pc{0};
    std::atomic<std::uint32_t> cpsr{0};
    std::atomic<std::uint64_t> clk{0};
    std::atomic<std::uint8_t> has_ppu{0};
    std::atomic<std::uint64_t> ppu_frame{0};
    std::atomic<std::uint32_t> vcount{0};
};
extern RuntimeGuestView g_runtime_guest_view;
void runtime_publish_guest_view();

namespace halvane {
// Progress time, counters and the fired flag back to start-up (the switches
// stay as read); the guest view zeroed.
void watchdog_reset_for_tests();
} // namespace halvane

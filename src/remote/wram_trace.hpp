// The memory write trace: once per emulated frame the guest's memories are
// compared with the previous frame's copy and every changed byte inside the
// address window becomes one JSON line. No store is instrumented; it is meant
// for short diagnostic runs. Used only on the thread that runs the guest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
}

namespace halvane {

struct WramTraceRange {
    std::uint32_t base = 0;
    const std::uint8_t* live = nullptr; // inside the bus, not owned
    std::size_t length = 0;
    std::vector<std::uint8_t> snapshot; // the bytes at the previous step
};

class WramTrace {
public:
    WramTrace() = default;
    ~WramTrace();
    WramTrace(const WramTrace&) = delete;
    WramTrace& operator=(const WramTrace&) = delete;

    // Opens (truncating) the output; a failure is reported once and leaves
    // the trace off.
    bool open(const std::string& path);
    bool active() const { return file_ != nullptr; }
    // The inclusive window of reported addresses; set before the ranges.
    void set_window(std::uint32_t lo, std::uint32_t hi);
    // Watches an area when the window overlaps it.
    void add_range(std::uint32_t base, const std::uint8_t* live, std::size_t length);
    // One step: the changes since the previous step (none on the first).
    void write_frame();
    void free_ranges();

    const std::vector<WramTraceRange>& ranges() const { return ranges_; }
    std::uint64_t step() const { return step_; }

private:
    void report_changes(WramTraceRange& range, std::size_t from, std::size_t to);

    std::FILE* file_ = nullptr;
    std::vector<WramTraceRange> ranges_;
    bool primed_ = false;
    std::uint32_t lo_ = 0;
    std::uint32_t hi_ = 0xFFFFFFFFu;
    std::uint64_t step_ = 0;
};

// Start-up of the trace when HALVANE_WRAM_TRACE is set: the file, the window
// from HALVANE_WRAM_TRACE_LO and _HI, and the bus's six memories.
void start_wram_trace(WramTrace& trace, const gba::GbaBus& bus);

} // namespace halvane

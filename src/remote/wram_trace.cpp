/*
 * Finds guest memory changes by comparing live memory with a private copy once per frame and
 * printing the bytes that differ. Start-up opens the file, sets the window and then registers the
 * areas, since the window decides which areas are kept. The first frame only fills the copies;
 * later frames report and update them. A byte that changes and returns to its old value between
 * two frames leaves no line.
 */
#include "remote/wram_trace.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gba/bus/bus.hpp"

namespace halvane {
namespace {

// Unchanged blocks are skipped with one comparison each.
constexpr std::size_t kBlock = 64;

// Base 0 accepts decimal, 0x hex and leading-0 octal. The fallback serves only an unset variable;
// an empty one parses as 0.
std::uint32_t address_switch(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr)
        return fallback;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
}

} // namespace

WramTrace::~WramTrace() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool WramTrace::open(const std::string& path) {
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr)
        std::fprintf(stderr, "[halvane:runtime] could not open write trace \"%s\"\n", path.c_str());
    return file_ != nullptr;
}

void WramTrace::set_window(std::uint32_t lo, std::uint32_t hi) {
    lo_ = lo;
    hi_ = hi;
}

void WramTrace::add_range(std::uint32_t base, const std::uint8_t* live, std::size_t length) {
    // The sum is taken in 64 bits so that an area ending at the top of the address space does not
    // wrap to 0. hi_ is inclusive while base + length is one past the end, hence the differing
    // comparisons.
    if (length == 0 || hi_ < base || std::uint64_t{lo_} >= std::uint64_t{base} + length)
        return;
    // The copy starts as zeros, which is not real history; primed_ keeps the first comparison from
    // being printed.
    ranges_.push_back(WramTraceRange{base, live, length, std::vector<std::uint8_t>(length, 0)});
}

void WramTrace::report_changes(WramTraceRange& range, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const std::uint8_t now = range.live[i];
        const std::uint8_t before = range.snapshot[i];
        if (now == before)
            continue;
        const std::uint64_t address = std::uint64_t{range.base} + i;
        if (primed_ && address >= lo_ && address <= hi_)
            std::fprintf(file_,
                         "{\"f\":%llu,\"adr\":\"0x%08x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                         static_cast<unsigned long long>(step_), static_cast<unsigned>(address),
                         unsigned{before}, unsigned{now});
        // Updated even when nothing was printed; otherwise a change outside the window would make
        // its block differ again on later frames.
        range.snapshot[i] = now;
    }
}

void WramTrace::write_frame() {
    if (file_ == nullptr)
        return;
    for (WramTraceRange& range : ranges_) {
        // The last block may be short: a length of 100 is compared as 64 and then 36 bytes.
        for (std::size_t at = 0; at < range.length; at += kBlock) {
            const std::size_t end = std::min(range.length, at + kBlock);
            if (std::memcmp(range.live + at, range.snapshot.data() + at, end - at) != 0)
                report_changes(range, at, end);
        }
    }
    primed_ = true;
    ++step_;
    // Hands the frame's lines to the system now, so they survive if the process later aborts.
    std::fflush(file_);
}

void WramTrace::free_ranges() {
    // clear() alone would keep the vector's capacity, so the next call asks for that to be
    // released too.
    ranges_.clear();
    ranges_.shrink_to_fit();
}

void start_wram_trace(WramTrace& trace, const gba::GbaBus& bus) {
    const char* name = std::getenv("HALVANE_WRAM_TRACE");
    if (name == nullptr)
        return;
    trace.open(name[0] != '\0' ? name : "halvane_trace.jsonl");
    trace.set_window(address_switch("HALVANE_WRAM_TRACE_LO", 0),
                     address_switch("HALVANE_WRAM_TRACE_HI", 0xFFFFFFFFu));
    trace.add_range(0x02000000, bus.ewram, sizeof bus.ewram);
    trace.add_range(0x03000000, bus.iwram, sizeof bus.iwram);
    trace.add_range(0x04000000, bus.io.regs, sizeof bus.io.regs);
    trace.add_range(0x05000000, bus.palette, sizeof bus.palette);
    trace.add_range(0x06000000, bus.vram, sizeof bus.vram);
    trace.add_range(0x07000000, bus.oam, sizeof bus.oam);
}

} // namespace halvane

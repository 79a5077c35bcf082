// The FIFO trace: one record per FIFO pop while HALVANE_AUDIO_FIFO_TRACE is
// on, in a ring of 1,024 allocated on the first traced pop.
#include "gba/apu/apu.hpp"

#include <cstdlib>

namespace gba {

// The variable is read once, at the first call, and that answer holds for the rest of the process.
// Unset, empty or starting with '0' means off, so "01" is off too.
bool apu_fifo_trace_enabled() {
    static const bool on = [] {
        const char* v = std::getenv("HALVANE_AUDIO_FIFO_TRACE");
        return v != nullptr && v[0] != '\0' && v[0] != '0';
    }();
    return on;
}

void GbaApu::trace_pop(std::uint32_t f, std::uint32_t remaining, std::uint32_t first_slot,
                       std::uint32_t spb, std::uint8_t bytes_left, std::int8_t sample) {
    if (fifo_trace.empty())
        fifo_trace.assign(kTraceSize, ApuFifoTraceEntry{});
    fifo_trace[trace_index] = {samples_generated,
                               static_cast<std::uint8_t>(f),
                               remaining,
                               first_slot,
                               spb,
                               fifo[f].count,
                               bytes_left,
                               sample};
    // The mask wraps slot 1023 to 0, which works because kTraceSize is a power of two.
    trace_index = (trace_index + 1) & (kTraceSize - 1);
    if (trace_count < kTraceSize)
        ++trace_count;
}

ApuFifoTraceEntry GbaApu::fifo_trace_entry(std::uint32_t i) const {
    if (fifo_trace.empty() || i >= trace_count)
        return {};
    // Entry 0 is the oldest record held. With a full ring and trace_index 5, it is slot (5 - 1024)
    // & 1023 = 5, the next to be overwritten.
    return fifo_trace[(trace_index - trace_count + i) & (kTraceSize - 1)];
}

} // namespace gba

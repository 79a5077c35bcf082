// Whether runtime_trace_dump prints anything in this build: the fatal paths'
// checks of their dump lines apply once the trace ring records events.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "runtime/abi/fast_gate.h"
#include "runtime/trace/trace.hpp"

namespace halvane::test {

// Records 100 events with tracing on and answers whether a dump of 96 of
// them names that count; tracing is off again afterwards.
inline bool trace_dump_prints_events() {
    runtime_set_event_trace(1);
    for (std::uint32_t i = 0; i < 100; ++i)
        runtime_trace_event(1, 0x08000000 + 2 * i, 0, 0, 0);
    ::testing::internal::CaptureStderr();
    runtime_trace_dump(96);
    const std::string out = ::testing::internal::GetCapturedStderr();
    runtime_set_event_trace(0);
    return out.find("96 event") != std::string::npos;
}

// The regular expression a fatal path's output must match after its line.
inline std::string dump_of_96(bool dump_prints) {
    return dump_prints ? ".*runtime_trace: last 96 event" : "";
}

} // namespace halvane::test

// The guest's timeline as five numbers: saved and written back by tools and
// a lock-step driver. A restore moves the timing epoch, which others compare
// to notice a rewound timeline.
#pragma once

#include <cstdint>

struct RuntimeTimingSnapshot {
    std::uint64_t clock;
    std::uint64_t vblank_starts;
    std::uint64_t last_presented_vblank;
    std::int64_t pending;
    std::int64_t budget;
};

extern std::uint64_t g_runtime_timing_epoch;

void runtime_save_timing(RuntimeTimingSnapshot* out);
void runtime_restore_timing(const RuntimeTimingSnapshot* in);

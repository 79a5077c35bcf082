// The counters the core step keeps and the control server reads.
#pragma once

#include <cstdint>

namespace halvane {

struct CoreSliceContext {
    std::uint64_t steps = 0;
    std::uint64_t cycles = 0; // guest cycles run (the savestate's META carries it)
    std::uint64_t halted_steps = 0;
    std::uint64_t halted_cycles = 0;
    std::uint64_t last_step_cycles = 0;
    std::uint64_t synced_frames = 0;
    std::uint64_t vblank_irqs = 0;
    std::uint64_t swi_entries = 0;
};

// The view a run settled on; the resize-driven view and the menus read it.
struct RunViewState {
    std::int32_t view_mode = 0; // 0 native, 1 adaptive, 2 fixed
    std::int32_t adaptive_width = 285;
    bool extended_view = false;
    bool density = false;
    bool resize_driven = false;
    bool widened = false;
};

} // namespace halvane

// The irq tests' guest fixture (real bus and picture chip, the mini BIOS)
// with the loop fixtures in the game table, and a record of the timing
// around one back-edge visit.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>

#include "fixtures.h"
#include "irq_fixture.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/idle/idle.hpp"

namespace halvane::test {

inline constexpr DispatchEntry kIdleRows[] = {
    {FX_VBLANK_HANDLER, 0, 0, 0, fx_vblank_handler},
};

// Clock, pending cycles and budget at a moment of a visit.
struct Timing {
    std::uint64_t clk;
    std::int64_t pending;
    std::int64_t budget;
    static Timing now() { return {g_runtime_clk, g_runtime_pending, g_runtime_budget}; }
};

class IdleFixture : public GuestFixture {
protected:
    void SetUp() override {
        GuestFixture::SetUp();
        runtime_set_dispatch_tables_for_test(kIdleRows, std::size(kIdleRows), kBiosRows,
                                             std::size(kBiosRows));
        reset_loop_fixtures();
        s_self = this;
        runtime_set_present_callback([] { return false; }); // frames go on in place
    }
    void TearDown() override {
        reset_loop_fixtures();
        s_self = nullptr;
        GuestFixture::TearDown();
    }
    // A fresh machine within one test (tables of cases).
    void restart() {
        TearDown();
        SetUp();
    }
    static void reset_loop_fixtures() {
        g_fx_visit_limit = 0;
        g_fx_visits = 0;
        g_fx_on_visit = nullptr;
        g_fx_on_flag = nullptr;
    }
    // fn runs before (after = false) and after each visit of a loop.
    void on_visit(std::function<void(bool after)> fn) {
        visit_fn = std::move(fn);
        g_fx_on_visit = [](std::uint32_t after) { s_self->visit_fn(after != 0); };
    }
    // Runs a loop fixture for at most `visits` back-edge visits.
    void run_loop(void (*loop)(), std::uint32_t visits) {
        g_fx_visit_limit = visits;
        g_fx_visits = 0;
        on_guest([loop] { loop(); });
    }
    static std::uint64_t skip_ops() {
        std::uint64_t ops = 0;
        runtime_idle_stats(nullptr, nullptr, &ops);
        return ops;
    }

    std::function<void(bool)> visit_fn;
    static inline IdleFixture* s_self = nullptr;
};

} // namespace halvane::test

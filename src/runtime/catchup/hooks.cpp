// The shell's VBlank, line and pump hooks. A hook that replaces itself while
// it runs keeps its replacement; one that is running is not entered again.
#include <utility>

#include "platform/clock.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/catchup/internal.hpp"

namespace halvane::catchup {

std::uint8_t g_tick_extras = kExtraProbe;

namespace {

struct Hook {
    std::function<void()> fn;
    std::uint32_t generation = 0; // bumped by every set
};

Hook g_vblank;
Hook g_line;
Hook g_pump;

std::uint32_t g_pump_count = 0;
std::uint64_t g_pump_last_ns = 0;
bool g_pump_have_last = false;

void set(Hook& hook, std::function<void()> fn) {
    hook.fn = std::move(fn);
    ++hook.generation;
    runtime_fast_gate_dirty();
    if (&hook == &g_pump) {
        if (hook.fn)
            g_tick_extras |= kExtraPump;
        else
            g_tick_extras &= static_cast<std::uint8_t>(~kExtraPump);
    }
}

void call(Hook& hook) {
    if (!hook.fn)
        return;
    // Run a moved-out copy: setting the hook from inside it must not destroy
    // the callable that is running.
    std::function<void()> running = std::move(hook.fn);
    hook.fn = nullptr;
    const std::uint32_t generation = hook.generation;
    struct PutBack {
        Hook& hook;
        std::function<void()>& running;
        std::uint32_t generation;
        ~PutBack() {
            if (hook.generation == generation)
                hook.fn = std::move(running);
        }
    } put_back{hook, running, generation};
    // A hook may run guest code, and may change anything for the code after it.
    runtime_fast_gate_dirty();
    running();
    runtime_fast_gate_dirty();
}

} // namespace

void call_vblank_hook() {
    call(g_vblank);
}

void call_line_hook() {
    call(g_line);
}

void pump_charge() {
    if ((++g_pump_count & 0x3FFF) != 0)
        return;
    const std::uint64_t now = platform::default_clock().now_ns();
    if (!g_pump_have_last) {
        g_pump_last_ns = now;
        g_pump_have_last = true;
    }
    if (now - g_pump_last_ns > 7'999'999) {
        call(g_pump);
        g_pump_last_ns = now;
    }
}

void hooks_reset() {
    set(g_vblank, nullptr);
    set(g_line, nullptr);
    set(g_pump, nullptr);
    g_pump_count = 0;
    g_pump_last_ns = 0;
    g_pump_have_last = false;
}

} // namespace halvane::catchup

void runtime_set_vblank_hook(std::function<void()> hook) {
    halvane::catchup::set(halvane::catchup::g_vblank, std::move(hook));
}

void runtime_set_line_hook(std::function<void()> hook) {
    halvane::catchup::set(halvane::catchup::g_line, std::move(hook));
}

void runtime_set_pump_hook(std::function<void()> hook) {
    halvane::catchup::set(halvane::catchup::g_pump, std::move(hook));
}

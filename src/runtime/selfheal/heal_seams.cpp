// The healed-function registry and the heal request. Guest thread only; the
// one object shared with the worker is the job queue.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "gba/bus/bus.hpp"
#include "gba/digest/crc32.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/selfheal/heal.hpp"
#include "runtime/selfheal/heal_queue.hpp"
#include "runtime/selfheal/overlay.hpp"
#include "runtime/selfheal/self_heal.hpp"

namespace {

// Keeps the healed functions by key and decides, for a PC that missed, whether to build now, queue
// a job or give up. A queued key waits in the in-flight set until self_heal_take_results moves it
// to the registry or the failed set. Callers ask self_heal_request first and then
// self_heal_dispatch, which checks RAM code against its checksum before running it. An entry that
// no longer matches is erased, so the next request can build it again.
std::unordered_map<std::uint64_t, HealedFunction> g_heal_registry;
std::unordered_set<std::uint64_t> g_heal_inflight;
// Keys here are not tried again; only the test reset empties the set.
std::unordered_set<std::uint64_t> g_heal_failed;
// Counts across all functions and keeps its value when an entry is erased or replaced, unlike the
// count in each entry.
std::uint64_t g_heal_native_calls = 0;
std::uint64_t g_heal_sync_ns = 0;

bool switch_on(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

const char* mode_name(bool thumb) {
    return thumb ? "thumb" : "arm";
}

// The live bytes of a RAM function, or null outside EWRAM and IWRAM.
const std::uint8_t* live_ram(const gba::GbaBus& bus, std::uint32_t pc, std::uint32_t end) {
    // end is exclusive, so it may equal the region's size as an offset while pc may not. An end
    // below the base wraps and is rejected.
    if (pc - 0x02000000u <= 0x3FFFFu && end - 0x02000000u <= sizeof bus.ewram)
        return bus.ewram + (pc - 0x02000000u);
    if (pc - 0x03000000u <= 0x7FFFu && end - 0x03000000u <= sizeof bus.iwram)
        return bus.iwram + (pc - 0x03000000u);
    return nullptr;
}

// RAM code may be replaced in place after its heal.
bool stale(const HealedFunction& f) {
    // Only PCs from 0x02000000 to 0x03FFFFFF can go stale. ROM at 0x08000100 gives 0x06000100, and
    // BIOS addresses wrap to large values, so both leave here without a checksum.
    if (f.pc - 0x02000000u > 0x01FFFFFFu)
        return false;
    const gba::GbaBus* bus = runtime_current_bus();
    if (bus == nullptr)
        return false;
    const std::uint8_t* live = live_ram(*bus, f.pc, f.end);
    // The checksum runs over the whole function at each take, so its cost grows with the
    // function's length. Code outside the two RAM regions counts as unchanged.
    return live != nullptr && gba::crc32_compute(live, f.end - f.pc) != f.crc;
}

} // namespace

bool g_heal_active = false;
bool g_heal_enabled = false;
HealBackend g_heal_backend = HealBackend::kGcc;
std::string g_heal_cache_dir;
std::vector<std::uint8_t> g_heal_bios_copy;

void self_heal_register_native(std::uint64_t key, const LoadedOverlay& overlay) {
    // A second heal of the same key replaces the entry and starts its call count again at 0.
    g_heal_registry.insert_or_assign(key,
                                     HealedFunction{overlay.pc, overlay.thumb, overlay.entry,
                                                    overlay.module, overlay.crc, overlay.end, 0});
}

HealedEntryFn self_heal_take_entry(std::uint32_t pc, std::uint32_t thumb) {
    if (!g_heal_active)
        return nullptr;
    // The mode is part of the key, so ARM and Thumb code at one PC have separate entries: Thumb
    // 0x08000100 has key 0x10000201, ARM 0x10000200.
    const auto it = g_heal_registry.find(heal_key(pc, thumb != 0));
    if (it == g_heal_registry.end() || it->second.entry == nullptr)
        return nullptr;
    if (stale(it->second)) {
        // Erasing, rather than just refusing, is what lets self_heal_request build from the new
        // bytes: it returns early for a key still in the registry.
        g_heal_registry.erase(it);
        return nullptr;
    }
    // Counted when the entry is handed out, before it runs.
    ++it->second.native_calls;
    ++g_heal_native_calls;
    return it->second.entry;
}

int self_heal_dispatch(std::uint32_t pc, std::uint32_t thumb) {
    const HealedEntryFn entry = self_heal_take_entry(pc, thumb);
    if (entry == nullptr)
        return 0;
    entry();
    return 1;
}

bool self_heal_request(std::uint32_t pc, bool thumb) {
    if (!g_heal_active)
        return false;
    // heal_key clears bit 0 itself, but the job and the range tests below use pc directly.
    pc &= ~1u;
    const std::uint64_t key = heal_key(pc, thumb);
    // Staleness is not checked here; self_heal_take_entry does that.
    if (g_heal_registry.count(key) != 0)
        return true;
    // Keeps a PC that misses repeatedly from being queued twice or recompiled after a failure.
    if (g_heal_inflight.count(key) != 0 || g_heal_failed.count(key) != 0)
        return false;

    HealJob job;
    job.pc = pc;
    job.thumb = thumb;
    gba::GbaBus* bus = runtime_current_bus();
    // With a ROM of 0x1000 bytes the last PC accepted is 0x08000FFE. A PC past the end falls to
    // the last branch and is marked failed.
    if (pc > 0x3FFF && bus != nullptr && bus->rom != nullptr && bus->rom_size != 0 &&
        pc >= 0x08000000u && pc - 0x08000000u < bus->rom_size) {
        job.image = bus->rom;
        job.image_size = bus->rom_size;
        job.image_base = 0x08000000u;
    } else if (pc <= 0x3FFF && !g_heal_bios_copy.empty()) {
        // The job borrows this buffer, so the vector must not be changed or reassigned while a job
        // is queued or being built.
        job.image = g_heal_bios_copy.data();
        job.image_size = g_heal_bios_copy.size();
        job.image_base = 0;
    } else {
        if (!switch_on("HALVANE_RAM_OVERLAY_HEAL") || bus == nullptr) {
            // Without the switch the PC is marked failed, so turning it on later does not help a
            // PC already refused.
            g_heal_failed.insert(key);
            return false;
        }
        if (pc - 0x02000000u <= 0x3FFFFu) {
            // Copies the whole region, as the function's end is known only from the finished
            // overlay.
            job.ram_copy.assign(bus->ewram, bus->ewram + sizeof bus->ewram);
            job.image_base = 0x02000000u;
        } else if (pc - 0x03000000u <= 0x7FFFu) {
            job.ram_copy.assign(bus->iwram, bus->iwram + sizeof bus->iwram);
            job.image_base = 0x03000000u;
        } else {
            g_heal_failed.insert(key);
            return false;
        }
    }

    const bool ram = !job.ram_copy.empty();
    // A RAM heal is built on this thread whatever the switch says, so the guest waits for the
    // compiler.
    if (ram || switch_on("HALVANE_SYNC_OVERLAY_HEAL")) {
        LoadedOverlay overlay;
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        const bool ok = self_heal_build_overlay(job, g_heal_cache_dir, &g_overlay_callbacks, true,
                                                g_heal_backend, &overlay, &error);
        // Added before the result is checked, so failed builds count too. Builds by the worker do
        // not.
        g_heal_sync_ns +=
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
        if (!ok) {
            g_heal_failed.insert(key);
            std::fprintf(stderr,
                         "self_heal: sync compile FAILED for 0x%08X (%s): %s - staying on the "
                         "interpreter bridge this session.\n",
                         static_cast<unsigned>(pc), mode_name(thumb), error.c_str());
            return false;
        }
        self_heal_register_native(key, overlay);
        if (switch_on("HALVANE_SELFHEAL_VERBOSE"))
            std::fprintf(stderr,
                         "self_heal: HEALED %s0x%08X (%s) -> native via %s (crc=%08X, "
                         "[0x%08X,0x%08X)); dispatching immediately.\n",
                         ram ? "RAM " : "", static_cast<unsigned>(pc), mode_name(thumb),
                         self_heal_backend_name(g_heal_backend), static_cast<unsigned>(overlay.crc),
                         static_cast<unsigned>(pc), static_cast<unsigned>(overlay.end));
        return true;
    }

    // The caller bridges this time; the native code is available once the result has been taken
    // in.
    g_heal_inflight.insert(key);
    heal_queue_push(std::move(job));
    return false;
}

void self_heal_take_results(std::deque<HealResult>& results) {
    for (const HealResult& r : results) {
        // Leaves the in-flight set whatever the outcome; a key left there would be refused for
        // good.
        g_heal_inflight.erase(r.key);
        if (r.ok)
            self_heal_register_native(r.key, r.overlay);
        else
            g_heal_failed.insert(r.key);
    }
}

// Only looks: it neither checks for changed RAM nor counts a call, and it leaves *native_calls
// untouched when the key is absent.
bool self_heal_lookup(std::uint32_t pc, bool thumb, std::uint64_t* native_calls) {
    const auto it = g_heal_registry.find(heal_key(pc, thumb));
    if (it == g_heal_registry.end())
        return false;
    if (native_calls != nullptr)
        *native_calls = it->second.native_calls;
    return true;
}

void self_heal_stats(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* inflight,
                     std::uint64_t* failed) {
    if (healed != nullptr)
        *healed = g_heal_registry.size();
    if (native_calls != nullptr)
        *native_calls = g_heal_native_calls;
    if (inflight != nullptr)
        *inflight = g_heal_inflight.size();
    if (failed != nullptr)
        *failed = g_heal_failed.size();
}

bool self_heal_active() {
    return g_heal_active;
}

bool self_heal_enabled() {
    return g_heal_enabled;
}

std::uint64_t self_heal_compile_time_ns() {
    return g_heal_sync_ns;
}

void halvane::self_heal_set_active_for_tests(bool active, HealBackend backend,
                                             const std::string& dir) {
    g_heal_active = active;
    g_heal_enabled = active;
    g_heal_backend = backend;
    g_heal_cache_dir = dir;
    // The callback table has to be filled before a build, since self_heal_request passes it on.
    if (active)
        self_heal_fill_overlay_callbacks();
}

void halvane::self_heal_set_bios_copy_for_tests(std::vector<std::uint8_t> bios) {
    g_heal_bios_copy = std::move(bios);
}

std::vector<std::uint64_t> halvane::self_heal_failed_keys_for_tests() {
    return {g_heal_failed.begin(), g_heal_failed.end()};
}

// The backend and cache directory keep their values; self_heal_set_active_for_tests sets them
// again.
void halvane::self_heal_reset_for_tests() {
    g_heal_registry.clear();
    g_heal_inflight.clear();
    g_heal_failed.clear();
    g_heal_native_calls = 0;
    g_heal_sync_ns = 0;
    g_heal_active = false;
    g_heal_enabled = false;
    g_heal_bios_copy.clear();
    heal_queue_clear();
}

// The inside of self-heal: heal keys, jobs and their results, the registry
// entry, the compiler backend, and the build of one overlay into the cache.
// The registry and the key sets belong to the guest thread; the worker only
// builds and posts results.
#pragma once

#include "runtime/runtime_abi.h"
#include "runtime/selfheal/overlay_callbacks.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

enum class HealBackend : int { kGcc = 0, kTcc = 1 };

// Bit 0 the Thumb flag, the PC (bit 0 clear) above it.
constexpr std::uint64_t heal_key(std::uint32_t pc, bool thumb) {
    return (static_cast<std::uint64_t>(pc & ~1u) << 1) | (thumb ? 1u : 0u);
}

struct LoadedOverlay {
    std::uint32_t pc = 0;
    bool thumb = false;
    std::uint32_t crc = 0;
    std::uint32_t end = 0;
    void* module = nullptr;
    RuntimeTranslatedFn entry = nullptr;
};

struct HealedFunction {
    std::uint32_t pc = 0;
    bool thumb = false;
    RuntimeTranslatedFn entry = nullptr;
    void* module = nullptr;
    std::uint32_t crc = 0;
    std::uint32_t end = 0;
    std::uint64_t native_calls = 0;
};

// One heal to build. A RAM heal carries its own snapshot; otherwise `image`
// points at bytes that stay unchanged while the job exists.
struct HealJob {
    std::uint32_t pc = 0;
    bool thumb = false;
    const std::uint8_t* image = nullptr;
    std::uint64_t image_size = 0;
    std::uint32_t image_base = 0;
    std::vector<std::uint8_t> ram_copy;
};

struct HealResult {
    std::uint64_t key = 0;
    bool ok = false;
    LoadedOverlay overlay;
};

// "tcc" for tcc, "gcc" otherwise.
const char* self_heal_backend_name(HealBackend backend);

// --- discovery and the compiler run ---

// exe dir/overlay_toolchain/tcc/tcc when it exists, else "".
std::string self_heal_toolchain_tcc();
bool self_heal_has_toolchain_tcc();
// The first of g++, gcc, cc, clang found on PATH (entries of 1 to 479
// bytes), "" when none. Probed once per process; the answer is kept.
const std::string& self_heal_path_probe();
// The run's backend from HALVANE_HEAL_BACKEND, the toolchain tcc and the probe.
HealBackend self_heal_detect_backend();
// The gcc backend's compiler: HALVANE_HEAL_CXX, else the probe's file, else "cc".
std::string self_heal_gcc_compiler();
// The include options: the source tree this build came from while it holds
// the overlay header, else exe dir/overlay_toolchain/include (first under
// HALVANE_HEAL_BACKEND=auto-no-gcc), so an installed build without its
// sources still finds the header.
std::vector<std::string> self_heal_include_flags();
// The whole argv that builds c into tmp.
std::vector<std::string> self_heal_compile_argv(HealBackend backend, const std::string& tmp,
                                                const std::string& c);
// Runs argv with its output in log_path, the compiler's directory first in
// PATH, killed (with its children) past its time limit. The exit code,
// 128 + signal when killed, -1 when it could not start (`error` says why).
int self_heal_run_compiler(const std::vector<std::string>& argv, const std::string& log_path,
                           std::string* error);

// --- the cache ---

// cache base / backend / "linux-x64" / "abi6-ram3".
std::string self_heal_cache_dir(HealBackend backend);
// Creates dir and its missing parents with mode 0700; errors are ignored.
void self_heal_make_cache_dir(const std::string& dir);
bool self_heal_build_overlay(const HealJob& job, const std::string& dir,
                             const GbaOverlayCallbacks* table, bool compile, HealBackend backend,
                             LoadedOverlay* out, std::string* error);

// --- the registry (guest thread) ---

void self_heal_register_native(std::uint64_t key, const LoadedOverlay& overlay);
bool self_heal_active();
int self_heal_warm_load(const std::string& dir, HealBackend backend, std::set<std::uint64_t>& seen);
void self_heal_worker();

namespace halvane {
// Tests: the cache base, the switches init sets, and an empty registry.
void self_heal_set_cache_base_for_tests(const std::string& base);
void self_heal_set_active_for_tests(bool active, HealBackend backend, const std::string& dir);
void self_heal_set_bios_copy_for_tests(std::vector<std::uint8_t> bios);
void self_heal_reset_for_tests();
// Jobs queued and not yet taken by the worker.
std::size_t self_heal_queued_jobs_for_tests();
// The keys whose heal failed, in no order.
std::vector<std::uint64_t> self_heal_failed_keys_for_tests();
} // namespace halvane

#include <atomic>
#include <chrono>

// The worker's stop request; a compile running when it is raised gets a
// shorter limit.
extern std::atomic<bool> g_heal_stop;

namespace halvane {
// Tests: the limit of one compile (0 restores the fixed one).
void self_heal_set_compile_limit_for_tests(std::chrono::milliseconds limit);
} // namespace halvane

// The dispatch-miss handler. Misses are rare (a PC is healed or bridged from
// then on), so this path may allocate and print; the switches are read at
// each miss, not cached.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gba/bus/bus.hpp"
#include "platform/durable_file.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/coverage_report.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "runtime/symbols/symbols.hpp"
#include "runtime/trace/trace.hpp"

namespace {

// Handles a jump to a PC that has no generated function. runtime_dispatch_miss copies RAM out if
// asked, then either aborts in strict mode or records the miss, reports it and tries a healed
// function, with the interpreter bridge as the last resort. The record comes before the report,
// since the proposal is written from the recorded map. These flags limit the RAM copies and the
// short notice to once per run.
bool g_miss_ewram_dumped = false;
bool g_miss_iwram_dumped = false;
bool g_miss_notice_printed = false;

// Set, and neither empty nor starting with "0".
bool switch_on(const char* name) {
    const char* v = std::getenv(name);
    // Only the first character counts: "01" is off, "false" is on.
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

const char* mode_name(bool thumb) {
    return thumb ? "thumb" : "arm";
}

// One-shot copy of a RAM region at the first miss inside it; a file that
// cannot be written leaves the flag clear so the next miss tries again.
void dump_ram_once(bool& done, const char* env, const char* what, std::uint32_t pc,
                   const std::uint8_t* bytes, std::size_t size) {
    const char* path = std::getenv(env);
    if (done || path == nullptr)
        return;
    std::string error;
    if (!halvane::platform::write_file_durable(path, bytes, size, &error))
        return;
    done = true;
    std::fprintf(stderr,
                 "runtime_arm: captured live %s at RAM dispatch miss pc=0x%08X path=\"%s\"\n", what,
                 static_cast<unsigned>(pc), path);
}

void first_miss_diagnostics(std::uint32_t pc, bool thumb) {
    // Stays empty when no symbol is found, so the %s below prints nothing; snprintf cuts a long
    // name to fit.
    char near[96] = "";
    std::uint32_t offset = 0;
    if (const char* name = runtime_lookup_code_symbol(pc, &offset))
        std::snprintf(near, sizeof near, " <near %s+0x%X>", name, static_cast<unsigned>(offset));

    if (switch_on("HALVANE_SELFHEAL_VERBOSE")) {
        const char* advice =
            pc <= 0x3FFF ? "Re-run `halvanec --bios bios/gba_bios.bin --config bios/gba_bios.toml` "
                           "after merging the proposal."
                         : "Merge the proposal into game.toml and regenerate.";
        std::fprintf(stderr,
                     "runtime_arm: SELF-HEAL dispatch miss for pc=0x%08X%s (%s) - no generated "
                     "function; bridging through the interpreter and recording for a TOML "
                     "proposal (Stage-1 self-healing; NOT fully static). %s\n",
                     static_cast<unsigned>(pc), near, mode_name(thumb), advice);
    } else if (!g_miss_notice_printed) {
        g_miss_notice_printed = true;
        std::fprintf(stderr, "self_heal: missing static coverage detected; healing in the "
                             "background and recording a TOML proposal. Set "
                             "HALVANE_SELFHEAL_VERBOSE=1 for per-PC diagnostics.\n");
    }

    // A crash later still leaves an up-to-date proposal.
    if (const char* frag = std::getenv("HALVANE_MISS_FRAG"); frag != nullptr && frag[0] != '\0')
        write_miss_proposal(frag);
}

// HALVANE_TRACE_ON_DISPATCH_MISS ("1" or one PC): the trace at every such
// miss, the PC's later ones too.
void trace_on_miss(std::uint32_t pc) {
    const char* sel = std::getenv("HALVANE_TRACE_ON_DISPATCH_MISS");
    if (sel == nullptr || sel[0] == '\0')
        return;
    // Base 0 takes hex with 0x, octal with a leading 0, or decimal. pc has bit 0 clear, so a Thumb
    // function is selected by its even address, 0x08001234 and not 0x08001235.
    if (std::string(sel) != "1" && std::strtoull(sel, nullptr, 0) != pc)
        return;
    std::uint32_t depth = 512;
    if (const char* d = std::getenv("HALVANE_TRACE_DUMP_DEPTH")) {
        const unsigned long long n = std::strtoull(d, nullptr, 0);
        // Zero or text that is no number keeps 512; a value beyond 32 bits is clamped, so
        // 5000000000 becomes 0xFFFFFFFF.
        if (n != 0)
            depth = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
    }
    std::fprintf(stderr, "runtime_trace: dispatch-miss trace for pc=0x%08X\n",
                 static_cast<unsigned>(pc));
    runtime_trace_dump(depth);
}

} // namespace

std::uint32_t runtime_dispatch_miss(std::uint32_t target) {
    // The mode comes from the CPSR, not from bit 0 of the target: 0x08001235 gives PC 0x08001234
    // whatever the T bit says.
    const std::uint32_t pc = target & ~1u;
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;

    if (gba::GbaBus* bus = runtime_current_bus()) {
        // The unsigned subtraction tests both ends at once: a PC below the base wraps to a huge
        // value, as 0x01FFFFFE does to 0xFFFFFFFE, and fails the comparison.
        if (pc - 0x02000000u <= 0x3FFFFu)
            dump_ram_once(g_miss_ewram_dumped, "HALVANE_MISS_EWRAM_DUMP", "EWRAM", pc, bus->ewram,
                          sizeof bus->ewram);
        if (pc - 0x03000000u <= 0x7FFFu)
            dump_ram_once(g_miss_iwram_dumped, "HALVANE_MISS_IWRAM_DUMP", "IWRAM", pc, bus->iwram,
                          sizeof bus->iwram);
    }

    // Strict mode ends the run after the RAM copies but before coverage_record_miss, so this miss
    // enters neither the map nor the proposal. The trace must precede abort, which does not
    // return.
    if (switch_on("HALVANE_STRICT_STATIC")) {
        std::fprintf(stderr,
                     "runtime_arm: STRICT_STATIC dispatch miss for pc=0x%08X (%s) \xE2\x80\x94 "
                     "interpreter and overlay fallback are disabled. Add reviewed static "
                     "discovery/code-copy metadata and regenerate.\n",
                     static_cast<unsigned>(pc), mode_name(thumb));
        runtime_trace_dump(96);
        std::abort();
    }

    if (coverage_record_miss(pc, thumb))
        first_miss_diagnostics(pc, thumb);
    trace_on_miss(pc);

    // True means the registry holds an entry, not that it can run: self_heal_dispatch returns 0
    // when the RAM code has changed since the heal, and control then falls to the bridge. A heal
    // that was only queued returns false, so this call is bridged too.
    if (self_heal_request(pc, thumb)) {
        if (const int ran = self_heal_dispatch(pc, thumb ? 1u : 0u))
            return static_cast<std::uint32_t>(ran);
    }
    return runtime_interp_bridge(pc, thumb ? 1u : 0u, 0, 0);
}

void halvane::dispatch_miss_reset_for_tests() {
    g_miss_ewram_dumped = false;
    g_miss_iwram_dumped = false;
    g_miss_notice_printed = false;
}

// The exit summary and the coverage JSON. A run is fully static only when
// nothing was missed, nothing healed and the interpreter never ran.
#include <cstdio>
#include <string>

#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/coverage_report.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "runtime/symbols/symbols.hpp"

namespace {

struct HealCounts {
    std::uint64_t healed = 0;
    std::uint64_t native_calls = 0;
    std::uint64_t inflight = 0;
    std::uint64_t failed = 0;
};

// The values are read outside the coverage lock, so they and a snapshot are not from one single
// moment.
HealCounts heal_counts() {
    HealCounts c;
    self_heal_stats(&c.healed, &c.native_calls, &c.inflight, &c.failed);
    return c;
}

// Heals that are in flight or have failed do not count here; one healed function or one
// interpreted instruction is enough to give false.
bool fully_static(const CoverageSnapshot& snap, const HealCounts& heal) {
    return snap.samples.empty() && heal.healed == 0 && snap.interpreted == 0;
}

const char* mode_name(std::uint8_t thumb) {
    return thumb ? "thumb" : "arm";
}

const char* truth(bool b) {
    return b ? "true" : "false";
}

// A JSON string body: the quote, the backslash and every byte outside
// printable ASCII escaped, so a ROM header cannot break the object.
void append_json_text(std::string& out, const std::string& text) {
    for (char ch : text) {
        // Plain char may be signed: without this cast byte 0xE9 could be negative and would print
        // as more than four hex digits.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c > 0x7E) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
}

// The 64-bit type may be unsigned long on some platforms, while %llu needs exactly unsigned long
// long.
unsigned long long ull(std::uint64_t v) {
    return static_cast<unsigned long long>(v);
}

} // namespace

void print_coverage_summary(const char* proposal_path) {
    const HealCounts heal = heal_counts();
    const CoverageSnapshot snap = coverage_snapshot();
    if (fully_static(snap, heal)) {
        std::printf("self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 "
                    "healed_native=0\n");
        return;
    }
    std::printf("self_heal_coverage=NOT_STATIC dispatch_misses=%zu interpreted_insns=%llu "
                "healed_native=%llu native_calls=%llu inflight=%llu failed=%llu\n",
                snap.samples.size(), ull(snap.interpreted), ull(heal.healed),
                ull(heal.native_calls), ull(heal.inflight), ull(heal.failed));
    // Healed or interpreted counts alone also make a run NOT_STATIC. With no missed PC there is
    // nothing to list, and no proposal is written.
    if (snap.samples.empty())
        return;
    std::printf("  (the interpreter bridged %zu distinct PC(s) this session; see %s for "
                "[[extra_func]] / [[jump_table]] proposals \xE2\x80\x94 human-review + merge, "
                "never auto-merged)\n",
                snap.samples.size(), proposal_path != nullptr ? proposal_path : "(none)");
    if (const std::size_t candidates = snap.candidate_runs())
        std::printf("  %zu jump-table candidate region(s) flagged \xE2\x80\x94 prefer a sized "
                    "[[jump_table]] over the per-PC [[extra_func]] runs.\n",
                    candidates);
    // The healed mark needs a match on both the PC and its latest mode. Only the symbol's name is
    // printed, not the offset, and without a symbol both closing strings are empty.
    for (const MissSample& s : snap.samples) {
        std::uint32_t offset = 0;
        const char* near = runtime_lookup_code_symbol(s.pc, &offset);
        std::printf("    bridged 0x%08X (%s) x%llu%s%s%s\n", static_cast<unsigned>(s.pc),
                    mode_name(s.thumb), ull(s.bridged),
                    self_heal_lookup(s.pc, s.thumb != 0, nullptr) ? " [HEALED->native]" : "",
                    near != nullptr ? " near " : "", near != nullptr ? near : "");
    }
    // Flushed first, so the summary is already out whatever happens while the proposal is written.
    std::fflush(stdout);
    if (proposal_path != nullptr)
        write_miss_proposal(proposal_path);
}

// Builds one object by appending. The identity strings have no fixed length, so they go straight
// into the result and never through the fixed buffer.
std::string coverage_json() {
    const HealCounts heal = heal_counts();
    const CoverageSnapshot snap = coverage_snapshot();
    std::string out = "{\"ok\":true,\"program\":\"";
    append_json_text(out, snap.program);
    out += "\",\"code\":\"";
    append_json_text(out, snap.code);
    out += "\",\"sha1\":\"";
    append_json_text(out, snap.sha1);
    // Holds only fixed text, short words and numbers. Even with all seven counts at 20 digits the
    // header part stays below 512 bytes, and one miss entry is shorter still.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "\",\"coverage\":\"%s\",\"enabled\":%s,\"distinct_misses\":%zu,"
                  "\"interpreted_insns\":%llu,\"healed_native\":%llu,\"native_calls\":%llu,"
                  "\"inflight\":%llu,\"failed\":%llu,\"jump_table_candidate_regions\":%zu,"
                  "\"misses\":[",
                  fully_static(snap, heal) ? "FULLY_STATIC" : "NOT_STATIC",
                  truth(self_heal_enabled()), snap.samples.size(), ull(snap.interpreted),
                  ull(heal.healed), ull(heal.native_calls), ull(heal.inflight), ull(heal.failed),
                  snap.candidate_runs());
    out += buf;
    // The runs cover the samples in order without gaps or overlap, so this visits each sample once
    // and knows the candidate flag of its run.
    for (const MissRun& run : snap.runs) {
        for (std::uint64_t i = run.first; i < run.end; ++i) {
            const MissSample& s = snap.samples[i];
            std::uint64_t calls = 0;
            const bool healed = self_heal_lookup(s.pc, s.thumb != 0, &calls);
            // The index counts over all samples, not within the run, so only the very first entry
            // goes without a leading comma. The call count is forced to 0 for a PC that is not
            // healed.
            std::snprintf(buf, sizeof buf,
                          "%s{\"pc\":\"0x%08X\",\"mode\":\"%s\",\"bridged\":%llu,\"healed\":%s,"
                          "\"native_calls\":%llu,\"jump_table_candidate\":%s}",
                          i == 0 ? "" : ",", static_cast<unsigned>(s.pc), mode_name(s.thumb),
                          ull(s.bridged), truth(healed), ull(healed ? calls : 0),
                          truth(run.jump_table_candidate));
            out += buf;
        }
    }
    out += "]}";
    return out;
}

bool write_coverage_json(const char* path) {
    // A null path fails without a message; the other failures print one.
    if (path == nullptr)
        return false;
    // Opening for writing empties an existing file, so a failure further down does not bring the
    // earlier summary back.
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        std::fprintf(stderr, "self_heal: could not open %s for the coverage summary\n", path);
        return false;
    }
    const std::string text = coverage_json() + "\n";
    const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed before either result is tested, so a short write does not leak it.
    // Buffered data may reach the disk only at the close, so a full disk can show up here although
    // fwrite succeeded.
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed) {
        std::fprintf(stderr, "self_heal: could not write %s for the coverage summary\n", path);
        return false;
    }
    return true;
}

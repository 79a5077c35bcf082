// The miss proposal: one [[extra_func]] per missed PC, with a comment that
// recommends one sized [[jump_table]] over a tight run of same-mode misses.
// Never merged by the program; a person reviews it.
#include <cstdio>
#include <string>

#include "platform/durable_file.hpp"
#include "platform/printable.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/coverage_report.hpp"

namespace {

// Turns the session's missed PCs into a TOML fragment for a person to merge by hand.
// write_miss_proposal takes one coverage snapshot, proposal_text renders it whole in memory, and
// the text then goes to disk in a single durable write. Advice about jump tables is written as
// TOML comments, so the entries that a parser sees are the same with or without it. The snapshot's
// runs are index ranges into its samples, and the output follows their order.
constexpr const char* kHeader =
    "# tovish_master_misses.toml.frag \xE2\x80\x94 AUTO-GENERATED proposal.\n"
    "# These guest PCs were reached by runtime_dispatch with no generated\n"
    "# function and were bridged through the interpreter this session.\n"
    "# A HUMAN reviews these and merges the genuine ones into the binary's\n"
    "# config; this file is NEVER auto-merged (\"Never\n"
    "# auto-write game.toml\").\n"
    "#\n"
    "# Proposal shapes:\n"
    "#   [[extra_func]]  \xE2\x80\x94 a standalone missed function entry.\n"
    "#   [[jump_table]]  \xE2\x80\x94 flagged in a comment when a tight run of\n"
    "#       consecutive same-mode misses looks like a computed-jump\n"
    "#       switch's case targets. Sizing the table covers the whole\n"
    "#       switch in ONE entry; prefer it over the per-case [[extra_func]].\n"
    "# BIOS PCs (< 0x4000) belong in bios/gba_bios.toml; cart PCs in the\n"
    "# game's game.toml.\n";

const char* mode_name(std::uint8_t thumb) {
    return thumb ? "thumb" : "arm";
}

// A comment line must stay one line of plain text whatever the ROM header holds.
std::string identity_line(const char* key, const std::string& value) {
    const std::string shown = value.empty() ? "(unknown)" : halvane::platform::printable(value);
    return std::string("# ") + key + ":  " + shown + "\n";
}

// Formats one short piece through a 256-byte buffer. The arguments reach snprintf as C varargs, so
// their types must match the format exactly, which is why callers cast PCs to unsigned and counts
// to unsigned long long.
void append_format(std::string& out, const char* fmt, auto... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, fmt, args...);
    // snprintf returns the length the full text would have, not what it stored: for 300 only the
    // 255 characters in the buffer are appended. A negative return, an encoding error, appends
    // nothing.
    if (n > 0)
        out.append(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// Writes the header, the identity of the game and then each run. A sample that belongs to no run
// would not appear.
std::string proposal_text(const CoverageSnapshot& snap) {
    std::string out = kHeader;
    out += "#\n";
    out += identity_line("game", snap.program);
    out += identity_line("code", snap.code);
    out += identity_line("sha1", snap.sha1);
    out += "\n";
    for (const MissRun& run : snap.runs) {
        const MissSample& first = snap.samples[run.first];
        // end is exclusive, so a run must hold at least one sample. With first 4 and end 9 the
        // count is 5 and the last sample is index 8; the PC range printed below includes both
        // ends.
        const MissSample& last = snap.samples[run.end - 1];
        const std::size_t count = run.end - run.first;
        // The flag adds advice but removes nothing: each PC of the run still gets its own entry
        // below, so the reader can choose either form.
        if (run.jump_table_candidate) {
            append_format(out,
                          "# \xE2\x94\x80\xE2\x94\x80 JUMP-TABLE CANDIDATE: %zu consecutive %s "
                          "misses in [0x%08X, 0x%08X] \xE2\x94\x80\xE2\x94\x80\n",
                          count, mode_name(first.thumb), static_cast<unsigned>(first.pc),
                          static_cast<unsigned>(last.pc));
            out += "# Likely the case targets of a computed-jump switch the finder\n";
            append_format(out, "# could not size. PREFER one sized [[jump_table]] over the %zu\n",
                          count);
            out += "# [[extra_func]] below: find the abs32 table base (the\n"
                   "# `ldr rT,[pc,#..]; add rT,index<<2; ldr/mov pc` dispatcher) and\n"
                   "# add `[[jump_table]] addr=<base> stride=4 count=<CMP bound> "
                   "format=\"abs32\" entries_mode=\"auto\"`.\n";
        }
        for (std::uint64_t i = run.first; i < run.end; ++i) {
            const MissSample& s = snap.samples[i];
            out += "[[extra_func]]\n";
            append_format(out, "addr = 0x%08X\n", static_cast<unsigned>(s.pc));
            append_format(out, "mode = \"%s\"\n", mode_name(s.thumb));
            // The note stays inside one quoted TOML string; the run's flag is repeated here so
            // that an entry copied out alone keeps the hint.
            append_format(out, "note = \"proposed from self-heal miss-log; bridged x%llu%s\"\n",
                          static_cast<unsigned long long>(s.bridged),
                          run.jump_table_candidate
                              ? "; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])"
                              : "");
            out += "\n";
        }
    }
    return out;
}

} // namespace

// Does nothing for a null or empty path.
void write_miss_proposal(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return;
    const CoverageSnapshot snap = coverage_snapshot();
    // With no misses nothing is written, so a file already at this path stays as it was.
    if (snap.samples.empty())
        return;
    const std::string text = proposal_text(snap);
    std::string error;
    // A failed write is only reported on stderr; the caller is not told.
    if (!halvane::platform::write_file_durable(path, text.data(), text.size(), &error))
        std::fprintf(stderr, "self_heal: could not write %s for the miss proposal\n", path);
}

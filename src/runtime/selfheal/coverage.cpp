/*
 * Keeps the dispatch misses in an ordered map and groups them into runs for the reports. The guest
 * thread records misses, while coverage_snapshot copies the state under the same lock and does the
 * grouping after releasing it, so a report works on data that no longer changes. Bit 0 of a PC is
 * cleared before it is stored or looked up, so 0x101 and 0x100 share one entry.
 */
#include "runtime/selfheal/coverage.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "runtime/selfheal/run_seams.hpp"

namespace {

// One lock over the map, the identity and the top-level set, so the "misses"
// command can copy them from its own thread while the guest records misses.
std::mutex g_lock;
std::map<std::uint32_t, CoverageMiss> g_misses;
std::set<std::uint32_t> g_top_level_noted;
std::string g_program;
std::string g_code;
std::string g_sha1;
// Written by the guest thread only, after every bridged run: an atomic with
// relaxed order costs no more than a plain add there, and readers see a
// total that never falls.
std::atomic<std::uint64_t> g_interpreted{0};

} // namespace

std::size_t CoverageSnapshot::candidate_runs() const {
    std::size_t n = 0;
    for (const MissRun& r : runs)
        n += r.jump_table_candidate ? 1 : 0;
    return n;
}

void coverage_reset() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_misses.clear();
    g_top_level_noted.clear();
    g_interpreted.store(0, std::memory_order_relaxed);
}

void coverage_set_identity(const char* program, const char* code, const char* sha1) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_program = program != nullptr ? program : "";
    g_code = code != nullptr ? code : "";
    g_sha1 = sha1 != nullptr ? sha1 : "";
}

void coverage_set_identity(const std::string& title, const std::string& game_code,
                           const std::string& rom_sha1) {
    coverage_set_identity(title.c_str(), game_code.c_str(), rom_sha1.c_str());
}

bool coverage_has_misses() {
    std::lock_guard<std::mutex> hold(g_lock);
    return !g_misses.empty();
}

std::uint32_t coverage_miss_count() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<std::uint32_t>(g_misses.size());
}

std::uint64_t coverage_interpreted_insns() {
    return g_interpreted.load(std::memory_order_relaxed);
}

// The samples must be in PC order. With a gap of 128 and a minimum of 3, Thumb misses at 0x100,
// 0x180 and 0x200 form one candidate run, as each step is exactly 128; a miss at 0x284 is 132
// further on and starts the next run.
std::vector<MissRun> group_miss_runs(const std::vector<MissSample>& samples, std::uint32_t max_gap,
                                     std::uint64_t min_run) {
    std::vector<MissRun> runs;
    const std::size_t n = samples.size();
    for (std::size_t s = 0; s < n;) {
        std::size_t e = s + 1;
        // The order test comes first so that the unsigned subtraction cannot wrap. Each sample is
        // compared with its neighbour, so a run may span far more than max_gap.
        while (e < n && samples[e].thumb == samples[s].thumb &&
               samples[e].pc >= samples[e - 1].pc && samples[e].pc - samples[e - 1].pc <= max_gap)
            ++e;
        runs.push_back(MissRun{s, e, e - s >= min_run});
        s = e;
    }
    return runs;
}

CoverageSnapshot coverage_snapshot() {
    CoverageSnapshot snap;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        snap.samples.reserve(g_misses.size());
        for (const auto& [pc, m] : g_misses)
            snap.samples.push_back(MissSample{pc, m.thumb, m.bridged});
        snap.program = g_program;
        snap.code = g_code;
        snap.sha1 = g_sha1;
        snap.interpreted = g_interpreted.load(std::memory_order_relaxed);
    }
    snap.runs = group_miss_runs(snap.samples, kMissRunMaxGap, kMissRunMinCandidate);
    return snap;
}

bool coverage_record_miss(std::uint32_t pc, bool thumb) {
    std::lock_guard<std::mutex> hold(g_lock);
    // A new entry starts with a count of zero; an existing one keeps its count and takes the
    // latest mode.
    CoverageMiss& m = g_misses.try_emplace(pc & ~1u, CoverageMiss{0, 0}).first->second;
    m.thumb = thumb ? 1 : 0;
    // The old count is tested, so only the first miss at a PC gives true.
    return m.bridged++ == 0;
}

bool coverage_note_top_level_bridge(std::uint32_t pc) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_top_level_noted.insert(pc & ~1u).second;
}

void coverage_add_interpreted(std::uint64_t insns) {
    // The load and the store are separate steps, so a second writing thread could lose an
    // addition.
    g_interpreted.store(g_interpreted.load(std::memory_order_relaxed) + insns,
                        std::memory_order_relaxed);
}

std::optional<CoverageMiss> coverage_find(std::uint32_t pc) {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_misses.find(pc & ~1u);
    if (it == g_misses.end())
        return std::nullopt;
    return it->second;
}

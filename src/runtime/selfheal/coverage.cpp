#include "runtime/selfheal/coverage.hpp"

#include <map>

namespace {

std::map<std::uint32_t, CoverageMiss> g_misses;
std::uint64_t g_interpreted = 0;

CoverageMiss& entry(std::uint32_t pc) {
    return g_misses.try_emplace(pc & ~1u, CoverageMiss{0, 0, false}).first->second;
}

} // namespace

void coverage_reset() {
    g_misses.clear();
    g_interpreted = 0;
}

bool coverage_has_misses() {
    return !g_misses.empty();
}

std::uint32_t coverage_miss_count() {
    return static_cast<std::uint32_t>(g_misses.size());
}

std::uint64_t coverage_interpreted_insns() {
    return g_interpreted;
}

bool coverage_record_miss(std::uint32_t pc, bool thumb) {
    CoverageMiss& m = entry(pc);
    m.thumb = thumb ? 1 : 0;
    return m.bridged++ == 0;
}

bool coverage_note_top_level_bridge(std::uint32_t pc) {
    CoverageMiss& m = entry(pc);
    if (m.top_level_noted)
        return false;
    m.top_level_noted = true;
    return true;
}

void coverage_add_interpreted(std::uint64_t insns) {
    g_interpreted += insns;
}

const CoverageMiss* coverage_find(std::uint32_t pc) {
    const auto it = g_misses.find(pc & ~1u);
    return it == g_misses.end() ? nullptr : &it->second;
}

// Jump-table recovery: the words at a table address that a function jumps
// through become an excluded region and one named seed per entry.
#include "armv4t/finder/function_finder.hpp"

#include "armv4t/finder/switches.hpp"

#include <cstdio>

namespace armv4t {
namespace {

// Cap on the entries taken when the caller passes no bound.
constexpr std::uint32_t kUnboundedLimit = 1024;

} // namespace

// Walks the words from base until one fails a test or the limit is reached, then either publishes
// the whole run or only counts the rejection. A bound of 0 means the entry count is unknown.
void FunctionFinder::recover_jump_table(std::uint32_t base, std::uint32_t entry_size,
                                        std::uint32_t site, std::uint8_t exchange,
                                        std::uint32_t bound) {
    // The base is recorded before the walk, so a rejected table is not tried again when another
    // site reaches it.
    if (entry_size != 4 || !jump_table_bases.insert(base).second)
        return;
    const std::uint8_t function_mode = record_ ? record_->mode : std::uint8_t{0};
    const std::uint32_t limit = bound ? bound : kUnboundedLimit;
    // Without a bound only the contents show where the table ends, so each target must pass a
    // longer decode.
    const int instructions_per_target = bound ? 1 : 6;

    std::vector<FinderSeed> entries;
    bool overlap = false;
    // The 64-bit counter lets a table reach the last word at 0xFFFFFFFC without the address
    // wrapping to 0.
    for (std::uint64_t a = base; a + 4 <= 0x100000000ull; a += 4) {
        const auto at = static_cast<std::uint32_t>(a);
        if (!readable32(at))
            break;
        if (in_region(at)) {
            // Only a first word inside a region counts as overlap; a later one just ends the
            // table.
            overlap = entries.empty();
            break;
        }
        const std::uint32_t v = read32(at);
        std::uint32_t t;
        std::uint8_t mode;
        if (exchange) {
            // BX takes the state from bit 0: 0x08000101 means Thumb code at 0x08000100. Low bits
            // of 2 would be an ARM target off a word boundary, which ends the table.
            t = v & ~1u;
            mode = v & 1;
            if (t == 0 || (v & 3) == 2)
                break;
        } else {
            mode = function_mode;
            t = v & (mode == 1 ? ~1u : ~3u);
            if (t == 0)
                break;
        }
        std::uint32_t translated;
        if (!in_window(t) || in_region(t) || !translate(t, translated))
            break;
        if (decoded_run(t, mode == 1, instructions_per_target) <= 0)
            break;
        entries.push_back({t, mode, std::string(), 0, 0, 0});
        if (entries.size() == limit)
            break;
    }

    // A bounded table must yield every entry: 4 good words against a bound of 5 are rejected.
    const bool emit = bound ? entries.size() == bound : entries.size() >= 2;
    const char* outcome = emit ? "EMIT" : overlap ? "overlap" : "reject";
    if (finder_jump_table_report()) {
        std::fprintf(stderr, "[jt] base=0x%08X site=0x%08X %-6s bound=%-4s want=%u got=%zu -> %s\n",
                     base, site, exchange ? "BX" : "MOVpc", bound ? "yes" : "no", bound,
                     entries.size(), outcome);
    }
    if (!emit) {
        if (overlap)
            ++stats.jump_tables_overlapping;
        else if (bound)
            ++stats.jump_tables_rejected_bounded;
        else
            ++stats.jump_tables_rejected_unbounded;
        return;
    }

    const auto count = static_cast<std::uint32_t>(entries.size());
    regions.push_back({base, base + 4 * count, "auto jump_table"});
    for (std::uint32_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "autojt_%08X_%02u", base, i);
        entries[i].name = name;
        pending_seeds.push_back(std::move(entries[i]));
        ++stats.jump_table_targets;
    }
    jump_tables.push_back(
        {base, 4, count, site, function_mode, exchange, std::uint8_t(bound != 0)});
    ++stats.jump_tables_emitted;
}

} // namespace armv4t

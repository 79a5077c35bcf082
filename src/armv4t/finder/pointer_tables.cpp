// Pointer-table scan: a run of words, loaded from a literal, that mostly look
// like function addresses inside the code range becomes probe seeds.
#include "armv4t/finder/function_finder.hpp"

#include <unordered_set>

namespace armv4t {
namespace {

constexpr std::uint32_t kMaxWords = 1024;

struct PointerEntry {
    std::uint32_t value;
    std::uint32_t target; // value & ~1
};

} // namespace

// The address is a literal that general_tail saw loaded through pc and can be any number, so an
// unaligned value, one outside the window or an empty code range ends the call before a word is
// read.
void FunctionFinder::scan_pointer_table(std::uint32_t address) {
    if (code_range_start >= code_range_end || (address & 3) || !in_window(address))
        return;
    // The address is noted before the table is judged, so a rejected table is not walked again
    // either.
    if (!pointer_tables_seen.insert(address).second)
        return;

    std::vector<PointerEntry> entries;
    // The 64-bit counter lets the word at 0xFFFFFFFC be read and then ends the loop, where a
    // 32-bit one would wrap to 0.
    for (std::uint64_t a = address; entries.size() < kMaxWords && a + 4 <= 0x100000000ull; a += 4) {
        const auto at = static_cast<std::uint32_t>(a);
        if (!readable32(at))
            break;
        const std::uint32_t v = read32(at);
        const std::uint32_t t = v & ~1u;
        // An odd word can be a Thumb address and a multiple of 4 an ARM one. A word ending in
        // binary 10 is neither and ends the run.
        if (!((v & 1) || (v & 3) == 0) || t < code_range_start || t >= code_range_end)
            break;
        entries.push_back({v, t});
    }
    if (entries.size() < 2)
        return;

    std::unordered_set<std::uint32_t> all, thumb_plausible, thumb_push, arm_prologue;
    for (const PointerEntry& e : entries) {
        if (!all.insert(e.target).second)
            continue; // a target is classified once
        const bool thumb_ok = plausible_code_start(e.target, 1);
        if ((e.value & 1) && thumb_ok)
            thumb_plausible.insert(e.target);
        const bool push = thumb_push_at(e.target) && thumb_ok;
        if (push)
            thumb_push.insert(e.target);
        else if (arm_prologue_at(e.target) && plausible_code_start(e.target, 0))
            arm_prologue.insert(e.target);
    }

    // How the entries' instruction sets are chosen: each its own Thumb bit,
    // all Thumb, or all ARM; ARM entries need a prologue.
    enum class Set { own, thumb, arm } set;
    // With 5 distinct targets, 3 must be odd and plausible as Thumb, since 2 * 2 is below 5.
    // Repeated entries do not count.
    if (thumb_plausible.size() > 1 && 2 * thumb_plausible.size() >= all.size()) {
        set = Set::own;
    } else if (thumb_push.size() >= 2) {
        // Pushes in under half of the targets, or a single ARM prologue among them, leave the
        // instruction set in doubt, so no entry is taken.
        if (2 * thumb_push.size() < all.size() || !arm_prologue.empty())
            return;
        set = Set::thumb;
    } else if (thumb_push.empty() && arm_prologue.size() >= 2 &&
               2 * arm_prologue.size() >= all.size()) {
        set = Set::arm;
    } else {
        return;
    }

    bool appended = false;
    for (const PointerEntry& e : entries) {
        const std::uint8_t mode =
            set == Set::own ? std::uint8_t(e.value & 1) : std::uint8_t(set == Set::thumb);
        if (!plausible_code_start(e.target, mode))
            continue;
        const bool prologue = mode == 1 ? thumb_push_at(e.target) : arm_prologue_at(e.target);
        if (mode == 0 && !prologue)
            continue;
        // Keys are kept across tables, so a target listed in two of them is seeded and counted
        // once.
        if (!pointer_seed_keys.insert(finder_key(e.target, mode == 1)).second)
            continue;
        pointer_table_seeds.push_back({e.target, mode, std::string(), 0, 1, 0});
        appended = true;
        if (prologue)
            ++stats.pointer_targets_with_prologue;
        else
            ++stats.pointer_targets_without_prologue;
    }
    if (appended)
        ++stats.pointer_tables_accepted;
}

} // namespace armv4t

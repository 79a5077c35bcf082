// The discovery driver: a worklist of entries, scanned one after the other;
// what a scan finds goes right behind the entry that found it, so discovery
// runs depth-first in target order. Entries reached from the given seeds are
// always scanned; the function limit only stops the exploration beyond them.
#include "armv4t/finder/function_finder.hpp"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace armv4t {
namespace {

// Runs one discovery from the registered seeds to the final statistics. Seeds and prologue finds
// fill a stack, each scan may append one record to functions, and the targets and queued seeds
// that come with it are pushed on top, so they are scanned next. A key set keeps a discovered
// entry from being queued twice, and a count of required items decides when the function limit may
// end the loop. Role bits gathered along the way are tallied once post-processing is done.
constexpr std::size_t kWorklistBrake = 2000000;

// Keys of the driver's own sets: the raw mode byte is or-ed in.
std::uint64_t driver_key(std::uint32_t pc, std::uint8_t mode) {
    // For modes 0 and 1 this equals finder_key.
    return std::uint64_t{pc} * 2 | mode;
}

// Separate bits, so an entry that is both given and reached holds 3.
constexpr std::uint8_t kRoleSeed = 1, kRoleFound = 2;

} // namespace

void FunctionFinder::find_functions(std::size_t max_functions) {
    // Filled before the prologue finds join seeds, so it holds the given seeds alone.
    std::unordered_set<std::uint64_t> seed_keys;
    for (const FinderSeed& s : seeds)
        seed_keys.insert(driver_key(s.pc, s.mode));
    const std::size_t given = seeds.size();

    std::vector<FinderSeed> prologue = scan_overlay_prologues();
    stats.prologue_seeds = prologue.size();
    seeds.insert(seeds.end(), prologue.begin(), prologue.end());
    for (const FinderSeed& s : seeds)
        if (in_region(s.pc))
            add_diagnostic(s.pc, 0, s.name, "seed");
    stats.seeds_given = given;

    std::unordered_map<std::uint64_t, const FinderSeed*> seed_by_key;
    // Holds pointers into seeds, so seeds must not grow from here until the loop is done.
    for (const FinderSeed& s : seeds)
        seed_by_key.emplace(driver_key(s.pc, s.mode), &s); // the first seed wins
    std::unordered_set<std::uint64_t> enqueued;
    for (const auto& [key, seed] : seed_by_key)
        enqueued.insert(key);
    std::unordered_map<std::uint64_t, std::uint8_t> roles;

    // The items not yet processed, the next one at the back: inserting behind
    // the current item is a push, in reverse order.
    std::vector<FinderWorkItem> pending;
    pending.reserve(seeds.size());
    for (std::size_t i = seeds.size(); i-- > 0;) {
        const FinderSeed& s = seeds[i];
        pending.push_back(
            {s.pc, s.mode, s.name, s.load_address, s.flags, s.mark_known, std::uint8_t(i < given)});
    }
    for (std::size_t i = 0; i < seeds.size(); ++i)
        roles[driver_key(seeds[i].pc, seeds[i].mode)] |= i < given ? kRoleSeed : kRoleFound;
    // Counts the required items still in pending; every push and pop below must keep it exact, or
    // the limit would stop too early or too late.
    std::size_t required_count = given;

    std::vector<FinderWorkItem> collected;
    for (std::size_t pos = 0; !pending.empty(); ++pos) {
        if (required_count == 0 && functions.size() >= max_functions)
            break;
        // Items taken plus items waiting is the number ever queued. Required items ignore
        // max_functions, so this is what bounds their exploration.
        if (pos + pending.size() > kWorklistBrake) {
            std::fprintf(
                stderr,
                "[finder] WORKLIST BRAKE at %zu (pos=%zu functions=%zu) \xE2\x80\x94 halting; "
                "discovery is not converging\n",
                pos + pending.size(), pos, functions.size());
            std::fflush(stderr);
            break;
        }
        FinderWorkItem item = std::move(pending.back());
        pending.pop_back();
        if (item.required && required_count > 0)
            --required_count;
        const std::uint64_t key = driver_key(item.pc, item.mode);
        std::uint8_t child_required = 1;
        if (!item.required && !seed_keys.count(key)) {
            // Skips instead of stopping, because required items may still lie deeper in the stack.
            // With the limit reached and three of them waiting, optional ones are passed over
            // until those three are done.
            if (functions.size() >= max_functions)
                continue;
            // Optional status is inherited: whatever this item leads to is optional too.
            child_required = 0;
        }
        if (auto it = seed_by_key.find(key); it != seed_by_key.end()) {
            if (!it->second->name.empty())
                item.name = it->second->name;
            if (item.load_address == 0)
                item.load_address = it->second->load_address;
        }

        const std::size_t before = functions.size();
        scan_function(item.pc, item.mode, item.name, item.load_address, item.flags & 1);
        // Growth of functions is the sign that the scan left a record; without one there are no
        // targets to collect.
        if (functions.size() == before)
            continue;

        const FoundFunction& f = functions.back();
        collected.clear();
        for (std::uint32_t t : f.targets) {
            const std::uint64_t k = driver_key(t, f.mode);
            // Set before the duplicate test, so a given seed that is also reached as a target gets
            // both bits.
            roles[k] |= kRoleFound;
            if (!enqueued.insert(k).second)
                continue;
            std::uint32_t load = 0;
            if (f.load_address != f.start) {
                // Keeps the target's distance from the start: start 0x03000000, load address
                // 0x08001000 and target 0x03000040 give 0x08001040. Unsigned wrap makes this right
                // for targets below the start as well. A result outside the image window leaves
                // load at 0.
                const std::uint32_t l = t - f.start + f.load_address;
                if (in_window(l))
                    load = l;
            }
            collected.push_back(
                {t, f.mode, std::string(), load, std::uint8_t(item.flags & 1), 0, child_required});
        }
        for (std::vector<FinderSeed>* queue :
             {&pending_seeds, &literal_pointer_seeds, &pointer_table_seeds}) {
            for (FinderSeed& s : *queue) {
                const std::uint64_t k = driver_key(s.pc, s.mode);
                roles[k] |= kRoleFound;
                if (enqueued.insert(k).second)
                    collected.push_back({s.pc, s.mode, std::move(s.name), s.load_address, s.flags,
                                         s.mark_known, child_required});
            }
            // Emptied after each record, so the next function does not collect these seeds again.
            queue->clear();
        }
        required_count += child_required * collected.size();
        // Pushed in reverse so that collected[0] is on top and scanned next.
        for (std::size_t i = collected.size(); i-- > 0;)
            pending.push_back(std::move(collected[i]));
        const std::uint64_t own = driver_key(f.start, f.mode);
        // Gives a start that matches no seed a role, so the tally below does not miss it.
        if (!seed_by_key.count(own))
            roles[own] |= kRoleFound;
    }

    post_process();
    stats.functions_seed_only = stats.functions_discovered_only =
        stats.functions_seed_and_discovered = 0;
    for (const FoundFunction& f : functions) {
        auto it = roles.find(driver_key(f.start, f.mode));
        const std::uint8_t role = it == roles.end() ? 0 : it->second;
        if (role == kRoleSeed)
            ++stats.functions_seed_only;
        else if (role == kRoleFound)
            ++stats.functions_discovered_only;
        else if (role == (kRoleSeed | kRoleFound))
            ++stats.functions_seed_and_discovered;
    }
}

} // namespace armv4t

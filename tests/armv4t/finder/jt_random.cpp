/*
 * Builds a random finder from the input bytes, runs one discovery on it and checks the result
 * against rules that must hold whatever the input was. Choices the set-up leaves open are drawn
 * from a generator seeded by a hash of the same bytes, so a failing input can be replayed. Seeds,
 * labels, code range and the resume option are set before the run, because the checks afterwards
 * compare the result with those same settings. A failed check does not end the run; the collected
 * text is the answer.
 */
#include "jt_random.hpp"

#include "finder_random.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>

namespace armv4t::test {
namespace {

// The lower bound is tested first so the subtraction cannot wrap. Comparing an offset with the
// size, instead of an address with base plus size, also works for an image that reaches the top of
// the 32-bit address space.
bool in_window(const FunctionFinder& f, std::uint32_t a) {
    return a >= f.image_base && std::uint64_t{a} - f.image_base < f.image_size;
}

} // namespace

std::string run_random_discovery(const std::uint8_t* data, std::size_t size,
                                 std::size_t max_image) {
    // Declared before the finder, so it is destroyed after it and the bytes outlive their user.
    std::vector<std::uint8_t> image;
    std::vector<FinderSeed> seeds;
    const std::unique_ptr<FunctionFinder> finder =
        make_random_finder(data, size, image, seeds, max_image);
    FunctionFinder& f = *finder;

    // The choices the set-up does not make come from a hash of the input.
    std::uint32_t hash = 2166136261u;
    // Unsigned wrap-around is intended here. An empty input skips the loop and leaves the start
    // value as the seed.
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    std::mt19937 rng(hash);
    std::set<std::uint32_t> labels;
    // Taken by reference: the names set here must also be in the local list. The order of the
    // draws is part of what an input means, so adding or moving one changes the run that a saved
    // input produces.
    for (FinderSeed& s : seeds) {
        s.mark_known = rng() % 4 == 0;
        if (rng() % 3 == 0)
            s.name = "seed_" + std::to_string(rng() % 100);
        f.add_seed(s);
        if (rng() % 6 == 0) {
            // Keeps a copy of the labels given to the finder, for the check that each record
            // starts at one of them.
            labels.insert(s.pc);
            f.add_label(s.pc, s.name);
        }
    }
    if (rng() % 3 == 0) {
        f.code_range_start = f.image_base;
        f.code_range_end = f.image_base + static_cast<std::uint32_t>(f.image_size);
    }
    f.resume_at_every_instruction = rng() % 4 == 0;
    // Zero can come from either branch; otherwise the limit is 1 to 299.
    const std::size_t limit = rng() % 3 == 0 ? 0 : rng() % 300;
    f.find_functions(limit);

    Checker p;
    const std::vector<FoundFunction>& fs = f.functions;
    std::uint64_t thumb = 0, points = 0, with_points = 0;
    for (std::size_t i = 0; i < fs.size(); ++i) {
        const FoundFunction& fn = fs[i];
        // Using >= on the pair also catches duplicates. The same start may occur once per mode:
        // (0x08000000, 0) followed by (0x08000000, 1) passes.
        if (i && std::tie(fs[i - 1].start, fs[i - 1].mode) >= std::tie(fn.start, fn.mode))
            p.fail("records not sorted", fn.start, i);
        if (fn.absorbed)
            p.fail("absorbed record returned", fn.start, 0);
        if (fn.end < fn.start)
            p.fail("end below start", fn.start, fn.end);
        // The start may be a remapped run address outside the image, so the load address is what
        // must lie inside it.
        if (!in_window(f, fn.load_address))
            p.fail("load address outside the image", fn.start, fn.load_address);
        if (!labels.empty() && !labels.count(fn.start))
            p.fail("record without a label", fn.start, 0);
        // The key is widened to 64 bits before doubling so the top address bit survives: Thumb
        // code at 0x08000000 has key 0x10000001. The entry must hold the record's position in the
        // sorted list.
        auto it = f.function_index.find(std::uint64_t{fn.start} * 2 + fn.mode);
        if (it == f.function_index.end() || it->second != i)
            p.fail("record missing from the index", fn.start, i);
        for (std::size_t r = 0; r < fn.resume_points.size(); ++r) {
            const std::uint32_t a = fn.resume_points[r];
            // Both ends are excluded: the start is the entry itself, and end is the first address
            // after the record.
            if (a <= fn.start || a >= fn.end)
                p.fail("resume point outside its record", fn.start, a);
            if (r && fn.resume_points[r - 1] >= a)
                p.fail("resume points not sorted and unique", fn.start, a);
        }
        if (f.resume_at_every_instruction) {
            const std::uint64_t w = fn.mode == 1 ? 2 : 4;
            // A 64-bit counter cannot wrap when a record ends near the top of the address space.
            // An ARM record from 0x08000000 to 0x0800000C needs 0x08000004 and 0x08000008. The
            // binary search relies on the order checked just above.
            for (std::uint64_t a = std::uint64_t{fn.start} + w; a < fn.end; a += w)
                if (!std::binary_search(fn.resume_points.begin(), fn.resume_points.end(),
                                        static_cast<std::uint32_t>(a)))
                    p.fail("an instruction is not a resume point", fn.start, a);
        }
        thumb += fn.mode == 1;
        points += fn.resume_points.size();
        with_points += !fn.resume_points.empty();
    }
    const FinderStats& st = f.stats;
    if (st.functions_total != fs.size() || st.functions_thumb != thumb ||
        st.functions_arm != fs.size() - thumb)
        p.fail("record counters", 0, st.functions_total);
    // Only an upper bound, so a record may fall under none of the three roles.
    if (st.functions_seed_only + st.functions_discovered_only + st.functions_seed_and_discovered >
        fs.size())
        p.fail("role counters exceed the records", 0, st.functions_seed_only);
    if (f.resume_at_every_instruction &&
        (st.resume_points_total != points || st.functions_with_resume_points != with_points))
        p.fail("resume point counters", 0, st.resume_points_total);
    if (st.seeds_given != seeds.size())
        p.fail("seeds_given", 0, st.seeds_given);
    // The finder's own list holds the given seeds plus those its prologue scan added.
    if (f.seeds.size() != seeds.size() + st.prologue_seeds)
        p.fail("prologue seeds not appended", 0, f.seeds.size());
    for (const FinderJumpTable& t : f.jump_tables) {
        const bool region =
            std::any_of(f.regions.begin(), f.regions.end(), [&](const FinderRegion& r) {
                // The region must cover the entries exactly, four bytes each. A table with a known
                // bound may have a single entry, while one without needs at least two.
                return r.start == t.base && r.end == t.base + 4 * t.count &&
                       r.name == "auto jump_table";
            });
        if (!region || t.count < 1 || (t.bounded == 0 && t.count < 2))
            p.fail("jump table without its region or entries", t.base, t.count);
    }
    for (const FinderDiagnostic& d : f.diagnostics)
        if (d.kind != "seed" && d.kind != "branch")
            p.fail("diagnostic of another kind", d.address, 0);
    if (!f.pending_seeds.empty() || !f.literal_pointer_seeds.empty() ||
        !f.pointer_table_seeds.empty())
        p.fail("queued seeds left behind", 0, f.pending_seeds.size());

    // A plain given seed that can be read has its record, unless labels,
    // known functions or a first seed of the same key with a load address
    // change what is scanned.
    if (labels.empty() && f.known_keys.empty()) {
        std::set<std::uint64_t> keys;
        for (const FinderSeed& s : seeds) {
            const std::uint64_t key = std::uint64_t{s.pc} * 2 | s.mode;
            // The insert comes first on purpose: a seed skipped for another reason still claims
            // its key, so a later plain seed with the same key is skipped too.
            if (!keys.insert(key).second || s.flags & 1 || s.mode > 1 || s.load_address)
                continue;
            std::uint32_t t;
            // Only the success of the translation matters; the translated address is not used.
            if (!f.translate(s.pc, t))
                continue;
            if (std::none_of(fs.begin(), fs.end(), [&](const FoundFunction& fn) {
                    return fn.start == s.pc && fn.mode == s.mode;
                }))
                p.fail("no record for a seed", s.pc, s.mode);
        }
    }
    return p.problems;
}

} // namespace armv4t::test

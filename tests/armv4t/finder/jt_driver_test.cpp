// The discovery driver over the cross-assembled fixture and the synthetic
// cartridge image: what is scanned, clipped, absorbed and counted; and its
// post-processing against the plain all-records search it must agree with.
#include "armv4t/finder/function_finder.hpp"
#include "finder_fixture.hpp"
#include "support/synthetic_rom.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

using namespace armv4t;
using armv4t::test::FinderFixture;

namespace {

// Gives a finder its seeds, labels, regions and remaps, runs find_functions and compares the
// finished records and counters. Everything has to be configured before that call, because the
// scanning and the clipping, absorbing and resume points that follow it happen inside. Records are
// compared as text, and want_text sends the expected ones through records_text too, so both sides
// share one format. The last test skips scanning: it assigns random records to a finder without an
// image and compares the result with Reference, a slow but direct model of the same
// post-processing.
std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// "T:start-end name [resume points]" per record, one line each.
std::string records_text(const FinderFixture* fx, const std::vector<FoundFunction>& fs) {
    auto at = [&](std::uint32_t a) { return fx ? fx->describe(a) : hex(a); };
    std::string out;
    for (const FoundFunction& f : fs) {
        out += std::string("\n  ") + (f.mode == 1 ? "T:" : "A:") + at(f.start) + "-" + at(f.end) +
               " " + f.name;
        for (std::uint32_t r : f.resume_points)
            out += " resume@" + at(r);
    }
    return out.empty() ? " (none)" : out;
}

// One expected record, given by fixture labels. end is exclusive, and resume lists its points in
// ascending order, as the finder leaves them.
struct Want {
    const char* start;
    std::uint8_t mode;
    const char* end;
    std::vector<const char*> resume;
    const char* name = nullptr; // default: the scan's own
};

// want must follow the finder's final order, by start and then mode, because the records are
// compared as one text.
std::string want_text(const FinderFixture& fx, const std::vector<Want>& want) {
    std::vector<FoundFunction> fs;
    for (const Want& w : want) {
        FoundFunction f;
        f.start = fx.at(w.start);
        f.mode = w.mode;
        f.end = fx.at(w.end);
        char name[24];
        std::snprintf(name, sizeof name, "%s_%08X", w.mode == 1 ? "tfunc" : "afunc", f.start);
        f.name = w.name ? w.name : name;
        for (const char* r : w.resume)
            f.resume_points.push_back(fx.at(r));
        fs.push_back(f);
    }
    return records_text(&fx, fs);
}

FinderSeed seed(const FinderFixture& fx, const char* label, std::uint8_t mode,
                const char* name = "", std::uint8_t flags = 0, std::uint8_t known = 0) {
    return {fx.at(label), mode, name, 0, flags, known};
}

struct DriverRow {
    const char* what;
    std::vector<std::tuple<const char*, std::uint8_t, const char*, std::uint8_t>>
        seeds; // label, mode, name, mark_known
    std::vector<const char*> labels;
    bool every_instruction;
    std::vector<Want> result;
    // Ways a remaining record was found. In each row the three add up to the number of results;
    // absorbed and dropped records are not counted.
    std::uint64_t seed_only, discovered_only, both;
};

TEST(FinderDriver, Table) {
    REQUIRE_FINDER_FIXTURE();
    // In the first row drv_clip runs on to drv_clip_end when scanned, but its branch makes
    // drv_clip_l a record, and the end is cut back to it. The label row shows the order:
    // drv_tcall_ret is dropped before clipping, so drv_tcall keeps the end of its scan. A known
    // function does not clip; it is taken into its host, which keeps or raises its end, or it
    // stays when there is no host. The last row gives the sizes: drv_clip has three instructions
    // up to drv_clip_l, which has two.
    const std::vector<DriverRow> rows = {
        {"a forward conditional branch clips the entry at its target",
         {{"drv_clip", 0, "", 0}},
         {},
         false,
         {{"drv_clip", 0, "drv_clip_l", {}}, {"drv_clip_l", 0, "drv_clip_end", {}}},
         1,
         1,
         0},
        {"a Thumb BL ends the entry at the return address",
         {{"drv_tcall", 1, "", 0}},
         {},
         false,
         {{"drv_tcall", 1, "drv_tcall_ret", {}},
          {"drv_tcall_ret", 1, "drv_tcall_end", {}},
          {"drv_tleaf", 1, "drv_tleaf_end", {}}},
         1,
         2,
         0},
        {"a seed that is also a target",
         {{"drv_clip", 0, "entry", 0}, {"drv_clip_l", 0, "", 0}},
         {},
         false,
         {{"drv_clip", 0, "drv_clip_l", {}, "entry"}, {"drv_clip_l", 0, "drv_clip_end", {}}},
         1,
         0,
         1},
        {"duplicate seeds: one record, the first seed's name",
         {{"drv_clip", 0, "first", 0}, {"drv_clip", 0, "second", 0}},
         {},
         false,
         {{"drv_clip", 0, "drv_clip_l", {}, "first"}, {"drv_clip_l", 0, "drv_clip_end", {}}},
         1,
         1,
         0},
        {"labels keep only the labelled records, before clipping",
         {{"drv_tcall", 1, "", 0}},
         {"drv_tcall"},
         false,
         {{"drv_tcall", 1, "drv_tcall_end", {}}},
         1,
         0,
         0},
        {"a known function inside another becomes its resume point",
         {{"drv_clip", 0, "", 0}, {"drv_clip_l", 0, "known", 1}},
         {},
         false,
         {{"drv_clip", 0, "drv_clip_end", {"drv_clip_l"}}},
         1,
         0,
         0},
        {"a known function right behind a branch to it: the end is raised",
         {{"drv_tail", 0, "", 0}, {"drv_tail_k", 0, "known", 1}},
         {},
         false,
         {{"drv_tail", 0, "drv_tail_end", {"drv_tail_k"}}},
         1,
         0,
         0},
        {"a known function with no host stays",
         {{"drv_tleaf", 1, "leaf", 1}},
         {},
         false,
         {{"drv_tleaf", 1, "drv_tleaf_end", {}, "leaf"}},
         1,
         0,
         0},
        {"every instruction after a start is a resume point",
         {{"drv_clip", 0, "", 0}},
         {},
         true,
         {{"drv_clip", 0, "drv_clip_l", {"drv_clip+4", "drv_clip+8"}},
          {"drv_clip_l", 0, "drv_clip_end", {"drv_clip_l+4"}}},
         1,
         1,
         0},
    };
    // Labels for the resume rows, so that the fixture can name them.
    FinderFixture named = *fx;
    // drv_clip_l+8 is the same address as drv_clip_end. Both the expected and the found text look
    // it up in named, so whichever label is printed, they agree.
    for (const char* l : {"drv_clip", "drv_clip_l"})
        for (std::uint32_t k = 4; k <= 8; k += 4)
            named.labels[std::string(l) + "+" + std::to_string(k)] = fx->at(l) + k;

    for (const DriverRow& row : rows) {
        SCOPED_TRACE(row.what);
        FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
        for (const auto& [label, mode, name, known] : row.seeds)
            f.add_seed(seed(*fx, label, mode, name, 0, known));
        for (const char* l : row.labels)
            f.add_label(fx->at(l), l);
        f.resume_at_every_instruction = row.every_instruction;
        f.find_functions(256);

        EXPECT_EQ(records_text(&named, f.functions), want_text(named, row.result));
        EXPECT_EQ(f.stats.functions_total, row.result.size());
        // Counts the seeds as given: two equal seeds count as 2 though they make one record.
        EXPECT_EQ(f.stats.seeds_given, row.seeds.size());
        EXPECT_EQ(f.stats.functions_seed_only, row.seed_only) << "seed only";
        EXPECT_EQ(f.stats.functions_discovered_only, row.discovered_only) << "discovered only";
        EXPECT_EQ(f.stats.functions_seed_and_discovered, row.both) << "seed and discovered";
        std::uint64_t points = 0, with = 0, thumb = 0;
        for (const Want& w : row.result) {
            points += w.resume.size();
            with += !w.resume.empty();
            thumb += w.mode == 1;
        }
        EXPECT_EQ(f.stats.resume_points_total, points);
        EXPECT_EQ(f.stats.functions_with_resume_points, with);
        EXPECT_EQ(f.stats.functions_thumb, thumb);
        EXPECT_EQ(f.stats.functions_arm, row.result.size() - thumb);
        // The scan of drv_tcall also finds drv_tcall_ret and drv_tleaf, which have no label. A
        // second row with labels would need its own number here.
        if (!row.labels.empty()) {
            EXPECT_EQ(f.stats.functions_dropped_by_labels, 2u);
        }
        // Sorting and removal move records, so the index must name the final positions.
        for (std::size_t i = 0; i < f.functions.size(); ++i) {
            const FoundFunction& fn = f.functions[i];
            EXPECT_EQ(f.function_index.at(std::uint64_t{fn.start} * 2 + fn.mode), i)
                << "index of " << fx->describe(fn.start);
            EXPECT_EQ(fn.absorbed, 0);
        }
    }
}

TEST(FinderDriver, SeedInsideARegion) {
    REQUIRE_FINDER_FIXTURE();
    // The region covers the first instruction alone. Both seeds are reported with function start
    // 0. The plain seed is then scanned and stops at once, which gives a second diagnostic and an
    // empty record. The probe seed leaves neither.
    for (std::uint8_t probe : {0, 1}) {
        SCOPED_TRACE(probe ? "probe seed" : "plain seed");
        FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
        const std::uint32_t pc = fx->at("drv_clip");
        f.add_region(pc, pc + 4, "data");
        f.add_seed({pc, 0, "entry", 0, probe, 0});
        f.find_functions(256);

        std::string got;
        for (const FinderDiagnostic& d : f.diagnostics)
            got += "\n  " + d.kind + " " + fx->describe(d.address) + " in " +
                   hex(d.function_start) + " " + d.name + " region=" + d.region.name;
        std::string want = "\n  seed " + fx->describe(pc) + " in 0x00000000 entry region=data";
        if (!probe)
            want += "\n  branch " + fx->describe(pc) + " in " + hex(pc) + " entry region=data";
        EXPECT_EQ(got, want) << "diagnostics";
        if (probe) {
            EXPECT_TRUE(f.functions.empty()) << records_text(fx, f.functions);
        } else {
            ASSERT_EQ(f.functions.size(), 1u);
            EXPECT_EQ(hex(f.functions[0].end), hex(pc)) << "end == start";
        }
    }
}

TEST(FinderDriver, NoSeeds) {
    REQUIRE_FINDER_FIXTURE();
    FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
    f.add_remap(0x03000000, fx->base, 0x100, "copy");
    f.find_functions(256);
    EXPECT_TRUE(f.functions.empty());
    EXPECT_TRUE(f.diagnostics.empty());
    const FinderStats zero{};
    EXPECT_EQ(std::memcmp(&f.stats, &zero, sizeof zero), 0) << "a counter is not 0";
}

// What self-heal does: one seed, limit 256, then the record at the seed.
TEST(FinderDriver, SingleSeedGivesItsRecord) {
    REQUIRE_FINDER_FIXTURE();
    for (const char* label : {"thumb_switch", "drv_tcall_ret", "drv_clip_l"}) {
        // Labels starting with drv_clip are ARM code, the others Thumb.
        const std::uint8_t mode = std::string(label).rfind("drv_clip", 0) == 0 ? 0 : 1;
        FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
        f.add_seed({fx->at(label), mode, "", 0, 0, 0});
        f.find_functions(256);
        auto it =
            std::find_if(f.functions.begin(), f.functions.end(), [&](const FoundFunction& fn) {
                return fn.start == fx->at(label) && fn.mode == mode;
            });
        ASSERT_NE(it, f.functions.end()) << label << ":" << records_text(fx, f.functions);
        EXPECT_GT(it->end, it->start) << label;
    }
}

// A jump table's entries become records named by table and index.
TEST(FinderDriver, SwitchCasesAreNamedAfterTheTable) {
    REQUIRE_FINDER_FIXTURE();
    FunctionFinder f(fx->bytes.data(), fx->bytes.size(), fx->base);
    f.add_seed({fx->at("thumb_switch"), 1, "", 0, 0, 0});
    f.find_functions(256);
    ASSERT_EQ(f.jump_tables.size(), 1u);
    char name[32];
    // All six entries of thumb_table point at thumb_leaf. The first queued seed makes the record,
    // so its name ends in _00, while jump_table_targets still counts six.
    std::snprintf(name, sizeof name, "autojt_%08X_00", fx->at("thumb_table"));
    auto it = std::find_if(f.functions.begin(), f.functions.end(), [&](const FoundFunction& fn) {
        return fn.start == fx->at("thumb_leaf") && fn.mode == 1;
    });
    ASSERT_NE(it, f.functions.end()) << records_text(fx, f.functions);
    EXPECT_EQ(it->name, name) << "the first entry names the case";
    EXPECT_EQ(f.stats.jump_table_targets, 6u);
}

TEST(FinderDriver, ReachableCodeIsScannedPastTheLimit) {
    const halvane::test::SyntheticRom rom = halvane::test::make_synthetic_rom(400, 7);
    // Both limits must give the same result: code reached through calls, branches and tables is
    // scanned even with a limit of 1.
    for (std::size_t limit : {std::size_t{256}, std::size_t{1}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        FunctionFinder f(rom.bytes.data(), rom.bytes.size(), rom.kBase);
        f.add_seed({rom.entry, 0, "", 0, 0, 0});
        f.find_functions(limit);
        EXPECT_GT(f.functions.size(), 400u);
        std::set<std::uint64_t> found;
        for (const FoundFunction& fn : f.functions)
            found.insert(std::uint64_t{fn.start} * 2 + fn.mode);
        for (std::uint32_t fn : rom.functions)
            ASSERT_TRUE(found.count(std::uint64_t{fn} * 2 + 1)) << "no record at " << hex(fn);
        EXPECT_EQ(f.jump_tables.size(), rom.switches);
        EXPECT_TRUE(f.diagnostics.empty()) << f.diagnostics.size() << " diagnostics";
    }
}

// Code copied to RAM: the prologue seeds are scanned while the limit allows.
TEST(FinderDriver, PrologueSeedsStopAtTheLimit) {
    // Two equal functions of four words, 0x10 bytes apart, with no branch between them. Just the
    // first is seeded, so the second has to be found by its prologue.
    const std::uint32_t words[] = {0xE92D4010, 0xE8BD8010, 0xE1A00000, 0xE1A00000,
                                   0xE92D4010, 0xE8BD8010, 0xE1A00000, 0xE1A00000};
    std::vector<std::uint8_t> image;
    for (std::uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            image.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    constexpr std::uint32_t R = 0x03000000, B = 0x08000000;
    for (std::size_t limit : {std::size_t{1}, std::size_t{10}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        FunctionFinder f(image.data(), image.size(), B);
        f.add_remap(R, B, sizeof words, "iwram");
        f.add_seed({R, 0, "copied", 0, 0, 0});
        f.find_functions(limit);
        // The prologue seed is counted at either limit. With limit 1 the seeded function already
        // uses it up, so the second is not scanned.
        EXPECT_EQ(f.stats.prologue_seeds, 1u);
        EXPECT_EQ(f.stats.seeds_given, 1u);
        ASSERT_EQ(f.functions.size(), limit == 1 ? 1u : 2u) << records_text(nullptr, f.functions);
        EXPECT_EQ(f.functions[0].name, "copied");
        EXPECT_EQ(hex(f.functions[0].load_address), hex(B));
        if (limit > 1) {
            EXPECT_EQ(hex(f.functions[1].start), hex(R + 0x10));
            EXPECT_EQ(hex(f.functions[1].load_address), hex(B + 0x10));
            EXPECT_EQ(f.stats.functions_discovered_only, 1u);
        }
    }
}

// 489 blocks of 4,096 ARM BLs: each block's first call goes to the next
// block, the others to distinct addresses below the image. Every block adds
// 4,096 entries until the worklist passes 2,000,000.
TEST(FinderDriver, WorklistBrake) {
    // 489 * 4,096 calls plus the seed make 2,002,945 entries. After 488 blocks there are
    // 1,998,849, still under 2,000,000, so the brake comes exactly with the last block.
    constexpr std::uint32_t B = 0x08000000, kBlock = 4096, kBlocks = 489;
    std::vector<std::uint8_t> image(std::size_t{kBlocks} * kBlock * 4);
    for (std::uint32_t i = 0; i < kBlocks * kBlock; ++i) {
        const std::uint32_t pc = B + 4 * i;
        // The first target is the start of the next block; as a scan ends after 4,096
        // instructions, each block becomes one function. The others lie 16 MB lower, outside the
        // image but within the reach of BL, and are distinct from one another.
        const std::uint32_t target = i % kBlock == 0 ? pc + kBlock * 4 : pc - 0x01000000;
        // BL holds a signed word offset from pc + 8 in 24 bits. For the first call that is (0x4000
        // - 8) / 4 = 0xFFE; for the far ones the unsigned difference wraps and the mask keeps its
        // two's complement, 0xBFFFFE.
        const std::uint32_t bl = 0xEB000000 | (((target - pc - 8) >> 2) & 0xFFFFFF);
        std::memcpy(&image[4 * i], &bl, 4);
    }
    FunctionFinder f(image.data(), image.size(), B);
    f.add_seed({B, 0, "", 0, 0, 0});
    testing::internal::CaptureStderr();
    f.find_functions(256);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The dash is the UTF-8 em dash.
    EXPECT_EQ(printed, "[finder] WORKLIST BRAKE at 2002945 (pos=489 functions=489) \xE2\x80\x94 "
                       "halting; discovery is not converging\n");
    EXPECT_EQ(f.functions.size(), 489u);
    EXPECT_TRUE(std::is_sorted(
        f.functions.begin(), f.functions.end(),
        [](const FoundFunction& a, const FoundFunction& b) { return a.start < b.start; }))
        << "post-processing still runs";
}

// Post-processing exactly as the all-records search states it.
struct Reference {
    std::set<std::uint64_t> known;
    bool is_known(const FoundFunction& f) const {
        return known.count(std::uint64_t{f.start} * 2 + (f.mode == 1)) != 0;
    }
    // Distance from run address to load address. Records with different distances come from
    // different copies of code, so they neither clip nor host one another. Signed 64 bits, as the
    // load address may be the lower one.
    static std::int64_t offset(const FoundFunction& f) {
        return std::int64_t{f.load_address} - f.start;
    }

    // The order matters: labels first, so that dropped records do not clip; then sorting,
    // clipping, absorbing and finally the resume points, which need the final ends.
    void run(std::vector<FoundFunction>& fs, const std::set<std::uint32_t>& labels, bool every,
             FinderStats& st) const {
        // No labels means no filter. The mode is not compared, so a label keeps both records at
        // its address.
        if (!labels.empty()) {
            const std::size_t before = fs.size();
            std::erase_if(fs, [&](const FoundFunction& f) { return !labels.count(f.start); });
            st.functions_dropped_by_labels = before - fs.size();
        }
        std::stable_sort(fs.begin(), fs.end(), [](const FoundFunction& a, const FoundFunction& b) {
            return std::tie(a.start, a.mode) < std::tie(b.start, b.mode);
        });
        // The list is sorted, so the first later record of the same mode and distance is the
        // nearest, and the search stops there. With starts 0x80 and 0x90 an end of 0xA0 becomes
        // 0x90. Known records are skipped on both sides: they are not clipped and clip nothing.
        for (std::size_t i = 0; i < fs.size(); ++i) {
            if (is_known(fs[i]))
                continue;
            for (std::size_t j = i + 1; j < fs.size(); ++j) {
                const FoundFunction& g = fs[j];
                if (g.mode == fs[i].mode && offset(g) == offset(fs[i]) && !is_known(g)) {
                    if (fs[i].start < g.start)
                        fs[i].end = std::min(fs[i].end, g.start);
                    break;
                }
            }
        }
        if (!known.empty()) {
            std::uint64_t added = 0;
            for (FoundFunction& k : fs) {
                if (!is_known(k))
                    continue;
                const std::uint64_t w = k.mode == 1 ? 2 : 4;
                auto peer = [&](const FoundFunction& h) {
                    return &h != &k && h.mode == k.mode && !is_known(h) && offset(h) == offset(k);
                };
                FoundFunction* chosen = nullptr;
                // The start must lie strictly inside the host; with several, the one that starts
                // nearest below k wins.
                for (FoundFunction& h : fs)
                    if (peer(h) && h.start < k.start && k.start < h.end &&
                        (!chosen || h.start > chosen->start))
                        chosen = &h;
                if (!chosen) {
                    // Second choice: a host that ends too early but has k among its targets, such
                    // as a branch to the code right behind it.
                    for (FoundFunction& h : fs) {
                        if (!peer(h) || h.start >= k.start ||
                            std::find(h.targets.begin(), h.targets.end(), k.start) ==
                                h.targets.end())
                            continue;
                        // Stays at the maximum when no other function follows the host.
                        std::uint32_t next = 0xFFFFFFFF;
                        for (const FoundFunction& j : fs)
                            if (&j != &h && j.mode == k.mode && !is_known(j) &&
                                offset(j) == offset(h) && j.start > h.start)
                                next = std::min(next, j.start);
                        // The host may grow over k just if the next function leaves room for one
                        // instruction. w has 64 bits, so k.start + w does not wrap: 0xFFFFFFFC + 4
                        // is above the 0xFFFFFFFF of next, and the host is refused.
                        if (k.start < next && next >= k.start + w &&
                            (!chosen || h.start > chosen->start))
                            chosen = &h;
                    }
                    // One instruction is enough to cover the resume point: a host ending at 0x90
                    // with k at 0x90 in ARM now ends at 0x94.
                    if (chosen)
                        chosen->end = std::max<std::uint64_t>(chosen->end, k.start + w);
                }
                if (chosen) {
                    chosen->resume_points.push_back(k.start);
                    // Marked and not yet erased, since erasing would shift the records that the
                    // loops are walking over. A known record with no host stays.
                    k.absorbed = 1;
                    ++added;
                }
            }
            st.functions_with_resume_points = 0;
            for (FoundFunction& f : fs) {
                std::sort(f.resume_points.begin(), f.resume_points.end());
                st.functions_with_resume_points += !f.resume_points.empty();
            }
            st.resume_points_total = added;
            std::erase_if(fs, [](const FoundFunction& f) { return f.absorbed; });
        }
        // Counts start again, because an absorbed point may be at an instruction start that the
        // loop adds too; unique removes the repeats before counting.
        if (every) {
            st.resume_points_total = st.functions_with_resume_points = 0;
            for (FoundFunction& f : fs) {
                const std::uint64_t w = f.mode == 1 ? 2 : 4;
                for (std::uint64_t a = std::uint64_t{f.start} + w; a < f.end; a += w)
                    f.resume_points.push_back(static_cast<std::uint32_t>(a));
                std::sort(f.resume_points.begin(), f.resume_points.end());
                f.resume_points.erase(std::unique(f.resume_points.begin(), f.resume_points.end()),
                                      f.resume_points.end());
                st.resume_points_total += f.resume_points.size();
                st.functions_with_resume_points += !f.resume_points.empty();
            }
        }
    }
};

TEST(FinderDriver, PostProcessingAgreesWithTheAllRecordsSearch) {
    std::mt19937 rng(0x1127u);
    for (int round = 0; round < 4000; ++round) {
        std::vector<FoundFunction> records;
        std::set<std::uint64_t> keys;
        const int n = rng() % 40;
        // The bool factor gives 0 or 0xFFFFFF00, the latter in about one round of eight, to
        // exercise arithmetic near the end of 32 bits.
        const std::uint32_t top = 0xFFFFFF00u * (rng() % 8 == 0); // now and then near the top
        for (int i = 0; i < n; ++i) {
            FoundFunction f;
            f.mode = rng() & 1;
            const std::uint32_t w = f.mode ? 2 : 4;
            // ARM has 24 possible starts from 0x80 to 0xDC, Thumb 48 up to 0xDE, few enough that
            // up to 39 records often overlap and adjoin.
            f.start = top + 0x80 + w * (rng() % (0x60 / w));
            if (!keys.insert(std::uint64_t{f.start} * 2 + f.mode).second)
                continue;
            f.load_address = f.start + (rng() % 4 == 0 ? 0x1000 : 0);
            f.end = f.start + w * (rng() % 12);
            f.scan_end = f.end;
            for (int t = rng() % 4; t > 0; --t)
                f.targets.push_back(f.start + w * (rng() % 16));
            f.name = std::to_string(i);
            records.push_back(f);
        }
        Reference ref;
        std::set<std::uint32_t> labels;
        // No image and no seeds: find_functions has nothing to scan and goes straight to the
        // post-processing of the records assigned below.
        FunctionFinder f(nullptr, 0, 0);
        for (const FoundFunction& r : records) {
            if (rng() % 4 == 0) {
                ref.known.insert(std::uint64_t{r.start} * 2 + r.mode);
                f.known_keys.insert(std::uint64_t{r.start} * 2 + r.mode);
            }
        }
        if (rng() % 5 == 0) {
            for (const FoundFunction& r : records) {
                if (rng() % 2) {
                    labels.insert(r.start);
                    f.add_label(r.start, r.name);
                }
            }
        }
        const bool every = rng() % 5 == 0;
        f.resume_at_every_instruction = every;
        f.functions = records;
        f.find_functions(0);

        std::vector<FoundFunction> want = records;
        FinderStats st;
        ref.run(want, labels, every, st);
        // The names are the creation indices, so a swapped or wrongly removed record shows. The
        // round number and the fixed generator seed make a failure repeatable.
        ASSERT_EQ(records_text(nullptr, f.functions), records_text(nullptr, want))
            << "round " << round << " (seed 0x1127), " << records.size() << " records";
        ASSERT_EQ(f.stats.resume_points_total, st.resume_points_total) << "round " << round;
        ASSERT_EQ(f.stats.functions_with_resume_points, st.functions_with_resume_points)
            << "round " << round;
        ASSERT_EQ(f.stats.functions_dropped_by_labels, st.functions_dropped_by_labels)
            << "round " << round;
    }
}

} // namespace

// Function discovery for the ahead-of-time translation: every configured
// entry and the image's own entry points are seeds, with no limit on how many
// functions the finder follows, and every instruction but a function's first
// is a resume point.
#include "armv4t/aot/translate.hpp"

#include "armv4t/emit/lowering_context.hpp"
#include "armv4t/finder/function_finder.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace armv4t::aot {
namespace {

constexpr std::uint32_t kRomBase = 0x08000000;

void seed(FunctionFinder& finder, std::uint32_t pc, std::uint8_t mode, std::string name) {
    FinderSeed s;
    s.pc = pc;
    s.mode = mode;
    s.name = std::move(name);
    finder.add_seed(s);
}

} // namespace

// The key takes in all four fields, so rows that compare equal are identical and std::sort, which
// is not stable, still gives the same table on every run.
void sort_dispatch_rows(std::vector<DispatchRow>& rows) {
    std::sort(rows.begin(), rows.end(), [](const DispatchRow& a, const DispatchRow& b) {
        return std::tie(a.pc, a.thumb, a.resume, a.function) <
               std::tie(b.pc, b.thumb, b.resume, b.function);
    });
}

bool discover(const std::uint8_t* image, std::size_t size, ImageKind kind,
              const TranslationConfig& config, Discovery& out, std::string* error) {
    out = Discovery{};
    out.kind = kind;
    const std::uint32_t base = kind == ImageKind::kRom ? kRomBase : 0;
    FunctionFinder finder(image, size, base);
    finder.resume_at_every_instruction = 1;

    for (const Region& r : config.regions)
        finder.add_region(r.start, r.end, r.name);
    for (const CodeCopy& c : config.code_copies)
        finder.add_remap(c.run, c.source, c.size, c.name);

    // Keys of the address and state pairs already seeded. The sources below run in order of
    // precedence, so an entry named by the configuration keeps that name when a jump table, a hook
    // or an image entry point reaches it too.
    KeySet given;
    for (const ExtraFunc& f : config.extra_funcs) {
        seed(finder, f.addr, f.mode, f.name);
        given.insert(finder_key(f.addr, f.mode == 1));
    }
    const ImageWindow window{kind, base, size, image};
    for (const JumpTable& t : config.jump_tables) {
        char name[40];
        std::snprintf(name, sizeof name, "jump_table_%08X", t.addr);
        // The end is exclusive: a table of 3 entries at 0x08001000 covers 0x08001000 to 0x0800100B
        // and ends at 0x0800100C.
        finder.add_region(t.addr, t.addr + 4 * t.count, name);
        for (std::uint32_t i = 0; i < t.count; ++i) {
            const std::uint32_t v = jump_table_entry(window, t, i);
            std::snprintf(name, sizeof name, "autojt_%08X_%02u", t.addr, i);
            // Bit 0 picks the state and is not part of the address: 0x08000101 seeds Thumb code at
            // 0x08000100. When several slots hold the same target, the first slot gives the name.
            if (given.insert(finder_key(v & ~1u, (v & 1u) != 0)).second)
                seed(finder, v & ~1u, static_cast<std::uint8_t>(v & 1u), name);
        }
    }
    for (const Hook& h : config.hooks) {
        const std::uint64_t key = finder_key(h.addr, h.mode == 1);
        // The key is recorded before the duplicate test, because an address that is already a seed
        // must still be listed as hooked.
        out.hooks.push_back(key);
        if (given.insert(key).second)
            seed(finder, h.addr, h.mode, {});
    }
    // The cartridge starts at its first word; the BIOS is entered through the reset, SWI and IRQ
    // vectors. The processor takes all of these in ARM state.
    const std::vector<std::uint32_t> entries = kind == ImageKind::kRom
                                                   ? std::vector<std::uint32_t>{kRomBase}
                                                   : std::vector<std::uint32_t>{0x00, 0x08, 0x18};
    for (std::uint32_t pc : entries)
        if (given.insert(finder_key(pc, false)).second)
            seed(finder, pc, 0, {});

    finder.find_functions(std::numeric_limits<std::size_t>::max());

    std::unordered_map<std::string, std::size_t> names;
    out.functions.reserve(finder.functions.size());
    for (FoundFunction& f : finder.functions) {
        TranslatedFunction t;
        t.c_name = "gf_" + f.name;
        // The name maps to the index this function is about to get, so on a clash it->second finds
        // the earlier holder for the message.
        auto [it, fresh] = names.emplace(t.c_name, out.functions.size());
        if (!fresh) {
            if (error) {
                char buf[160];
                std::snprintf(buf, sizeof buf,
                              "two functions would be named %s (0x%08X and 0x%08X); rename one",
                              t.c_name.c_str(), out.functions[it->second].found.start, f.start);
                *error = buf;
            }
            // The functions moved so far are dropped, so a failed call leaves an empty result.
            out = Discovery{};
            return false;
        }
        // The move comes last, since the name and the clash message above still read f.
        t.found = std::move(f);
        out.functions.push_back(std::move(t));
    }

    // Rows refer to functions by index, so the function list must not be reordered from here on. A
    // function with 3 resume points gives 4 rows, one entry and three resume, and adds 4 to the
    // instruction count.
    for (std::uint32_t i = 0; i < out.functions.size(); ++i) {
        const FoundFunction& f = out.functions[i].found;
        const auto thumb = static_cast<std::uint8_t>(f.mode == 1);
        out.rows.push_back({f.start, thumb, 0, i});
        for (std::uint32_t p : f.resume_points)
            out.rows.push_back({p, thumb, 1, i});
        out.instructions += 1 + f.resume_points.size();
    }
    sort_dispatch_rows(out.rows);

    out.data_symbols = config.data_symbols;
    // A stable sort keeps symbols that share an address in the order of the configuration.
    std::stable_sort(out.data_symbols.begin(), out.data_symbols.end(),
                     [](const DataSymbol& a, const DataSymbol& b) { return a.addr < b.addr; });
    return true;
}

} // namespace armv4t::aot

#include "finder_random.hpp"

#include "armv4t/finder/function_finder.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace armv4t::test {
namespace {

// Reads the set-up from the input; zeros once it runs out.
class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | std::uint32_t{u16()} << 16; }
    std::size_t left() const { return size_ - pos_; }
    const std::uint8_t* rest() const { return data_ + pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

constexpr std::uint32_t kBases[] = {0x00000000, 0x08000000, 0x02000000, 0x03007F00,
                                    0xFFFF0000, 0xFFFFFF00, 0xFFFFFFF0, 0xFFFFFFFF};

// An address near the image, near the top or bottom of the address space, or anywhere.
std::uint32_t pick_address(ByteSource& in, std::uint32_t base, std::uint64_t size) {
    std::uint8_t how = in.u8() % 8;
    std::uint32_t r = in.u32();
    switch (how) {
    case 0:
        return 0xFFFFFFFFu - (r & 0xFF);
    case 1:
        return r & 0xFF;
    case 2:
        return base - (r & 0xFF);
    case 3:
        return r;
    default: {
        std::uint32_t a = base + static_cast<std::uint32_t>(size ? r % (size + 16) : r % 16);
        return how == 4 ? a : a & ~3u; // mostly aligned, where code would start
    }
    }
}

// Reads and probes at one address: answers must agree with the window.
void probe(const FunctionFinder& f, std::uint32_t a, Checker& c) {
    std::uint32_t t = 0;
    if (f.translate(a, t) && !(t >= f.image_base && std::uint64_t{t} - f.image_base < f.image_size))
        c.fail("translate left the image", a, t);
    for (std::uint32_t n : {1u, 2u, 4u}) {
        if (f.readable(a, n) &&
            !(f.translate(a, t) && t - f.image_base + std::uint64_t{n} <= f.image_size))
            c.fail("readable past the image end", a, n);
    }
    if (!f.readable32(a) && f.read32_or_zero(a) != 0)
        c.fail("read32_or_zero read an unreadable word", a, 0);
    (void)f.read32(a);
    (void)f.read16(a);
    (void)f.plausible_code_start(a, 0);
    (void)f.plausible_code_start(a, 1);
    (void)f.plausible_code_start_n(a, 1, 0);
    (void)f.arm_prologue_at(a);
    (void)f.thumb_push_at(a);
    (void)f.is_known(a, 1);
}

void check_records(const FunctionFinder& f, Checker& c) {
    for (std::size_t i = 0; i < f.functions.size(); ++i) {
        const FoundFunction& fn = f.functions[i];
        const std::uint64_t width = fn.mode == 1 ? 2 : 4;
        if (fn.end < fn.start)
            c.fail("end below start", fn.start, fn.end);
        if (std::uint64_t{fn.end} - fn.start > 4096 * width)
            c.fail("scan past its budget", fn.start, fn.end);
        if (fn.scan_end != fn.end)
            c.fail("scan_end differs from end", fn.start, fn.scan_end);
        if (!(fn.load_address >= f.image_base &&
              std::uint64_t{fn.load_address} - f.image_base < f.image_size))
            c.fail("load address outside the image", fn.start, fn.load_address);
        auto it = f.function_index.find(std::uint64_t{fn.start} * 2 + fn.mode);
        if (it == f.function_index.end() || it->second != i)
            c.fail("record missing from the index", fn.start, i);
        for (std::uint32_t t : fn.targets)
            if (t == 0)
                c.fail("zero target", fn.start, 0);
    }
    if (f.function_index.size() != f.functions.size())
        c.fail("index and records differ in size", 0, f.function_index.size());
    for (const FinderDiagnostic& d : f.diagnostics)
        if (d.kind != "branch")
            c.fail("scan diagnostic not a branch", d.address, 0);
}

struct Setup {
    struct Seed {
        std::uint32_t pc, load;
        std::uint8_t mode, probe;
    };
    std::uint32_t base = 0;
    std::size_t image_size = 0;
    std::uint8_t follow = 0;
    std::vector<FinderRemap> remaps;
    std::vector<FinderRegion> regions;
    std::vector<Seed> seeds;
    std::vector<std::pair<std::uint32_t, RegisterBound>> bounds;
};

Setup read_setup(ByteSource& in) {
    Setup s;
    s.base = (in.u8() & 1) ? kBases[in.u8() % 8] : in.u32();
    s.image_size = (in.u8() & 1) ? std::size_t{in.u16()} + 1 : in.u8();
    const int remaps = in.u8() % 4, regions = in.u8() % 4, seeds = 1 + in.u8() % 12;
    const int bounds = in.u8() % 3;
    s.follow = in.u8() & 1;
    for (int i = 0; i < remaps; ++i) {
        std::uint32_t start = pick_address(in, s.base, s.image_size);
        std::uint32_t target = pick_address(in, s.base, s.image_size);
        std::uint32_t size = (in.u8() & 1) ? 0xFFFFFFFFu : in.u16();
        s.remaps.push_back({start, target, size, "remap"});
    }
    for (int i = 0; i < regions; ++i) {
        std::uint32_t start = pick_address(in, s.base, s.image_size);
        s.regions.push_back({start, start + in.u16(), "region"});
    }
    for (int i = 0; i < seeds; ++i) {
        std::uint32_t pc = pick_address(in, s.base, s.image_size);
        std::uint8_t m = in.u8();
        std::uint8_t mode = m < 250 ? (m & 1) : m; // now and then a mode byte out of range
        std::uint32_t load = (in.u8() % 4 == 0) ? pick_address(in, s.base, s.image_size) : 0;
        s.seeds.push_back({pc, load, mode, static_cast<std::uint8_t>(in.u8() & 1)});
    }
    for (int i = 0; i < bounds; ++i) {
        std::uint32_t at = s.seeds[in.u8() % s.seeds.size()].pc;
        s.bounds.push_back({at, {static_cast<std::uint8_t>(in.u8() % 20), in.u32()}});
    }
    return s;
}

// Encodings that feed the scan's rules: literal loads, compares and bounded
// branches, table loads, index arithmetic, stack stores, block transfers,
// moves to PC and BX, BL halves and SWI.
constexpr std::uint32_t kArmWords[] = {
    0xE59F1004, 0xE3500005, 0x8A000002, 0x9A000002, 0x2A000002, 0x3A000002, 0xE7912100,
    0xE12FFF12, 0xE1A0F002, 0xE79FF100, 0xE58D1004, 0xE59DF004, 0xE92D4010, 0xE8BD8010,
    0xE1A0E00F, 0xE12FFF10, 0xE1A07000, 0xE5871008, 0xE28F0010, 0xE0810102, 0xEB000004,
    0xEF000005, 0xE59FF000, 0xE3A0F302, 0x012FFF1E, 0xE7F000F0, 0xE1A00100,
};
constexpr std::uint16_t kThumbHalves[] = {
    0x2805, 0xD802, 0xD902, 0xD202, 0xD302, 0x0080, 0x4901, 0x1840, 0x6800,
    0x4687, 0x4700, 0x4708, 0xB500, 0xBD00, 0xF000, 0xF801, 0xDF05, 0x9001,
    0x9801, 0x46F7, 0x4770, 0xE800, 0x00C9, 0x1852, 0x6812, 0x4710,
};

// Short idioms the scan recognises as a whole; kAddress stands for a word
// that points into the image. Thumb idioms are written two halfwords a word.
constexpr std::uint32_t kAddress = 0xFFFFFFFF;
const std::vector<std::vector<std::uint32_t>> kIdioms = {
    // cmp r0,#5; bhi; ldr r1,[pc,#4]; ldr r2,[r1,r0,lsl #2]; bx r2; table address
    {0xE3500005, 0x8A000003, 0xE59F1004, 0xE7912100, 0xE12FFF12, kAddress},
    // ldr r1,[pc,#0]; str r1,[sp,#4]; address; ldr pc,[sp,#4]
    {0xE59F1000, 0xE58D1004, kAddress, 0xE59DF004},
    // ldr r0,[pc,#0]; mov lr,pc; address; bx r0
    {0xE59F0000, 0xE1A0E00F, kAddress, 0xE12FFF10},
    // ldr r1,[pc,#4]; mov r3,r0,lsl #2; add r3,r1,r3; address; ldr r2,[r3]; mov pc,r2
    {0xE59F1004, 0xE1A03100, 0xE0813003, kAddress, 0xE5932000, 0xE1A0F002},
    // cmp r0,#5; bhi; lsls r0,r0,#2; ldr r1,[pc,#8]; adds r0,r0,r1; ldr r0,[r0];
    // mov pc,r0; nop; table address
    {0xD8042805, 0x49020080, 0x68001840, 0x46C04687, kAddress},
    // push {lr}; bl; pop {pc}
    {0xF000B500, 0xBD00F801},
};

// A random set-up followed by its image: noise, or mostly instructions and
// idioms from the lists above mixed with addresses inside the image (table
// entries, literals, code pointers with and without the Thumb bit).
} // namespace

void Checker::fail(const char* what, std::uint32_t a, std::uint64_t b) {
    if (problems.size() > 2000)
        return;
    char line[160];
    std::snprintf(line, sizeof line, "%s (0x%08X, 0x%llX); ", what, a,
                  static_cast<unsigned long long>(b));
    problems += line;
}

std::vector<std::uint8_t> random_finder_input(std::mt19937& rng) {
    std::vector<std::uint8_t> in(128);
    for (std::uint8_t& b : in)
        b = static_cast<std::uint8_t>(rng());
    const RandomFinderLayout layout = random_finder_layout(in.data(), in.size());
    in.resize(layout.image_offset);
    const bool code = rng() & 1;
    const bool thumb = rng() & 1;
    auto address = [&] {
        if (!layout.image_size)
            return std::uint32_t(rng());
        std::uint32_t w = layout.base + static_cast<std::uint32_t>(rng() % layout.image_size);
        return (rng() & 1) ? (w & ~3u) : (w | 1u);
    };
    std::vector<std::uint32_t> words;
    while (words.size() * 4 < layout.image_size) {
        const std::uint32_t pick = rng() % 8;
        if (!code || pick == 0) {
            words.push_back(rng());
        } else if (pick == 1) {
            words.push_back(address());
        } else if (pick == 2) {
            for (std::uint32_t w : kIdioms[rng() % kIdioms.size()])
                words.push_back(w == kAddress ? address() : w);
        } else if (thumb) {
            words.push_back(kThumbHalves[rng() % std::size(kThumbHalves)] |
                            std::uint32_t{kThumbHalves[rng() % std::size(kThumbHalves)]} << 16);
        } else {
            words.push_back(kArmWords[rng() % std::size(kArmWords)]);
        }
    }
    for (std::size_t i = 0; i < layout.image_size; ++i)
        in.push_back(static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4))));
    return in;
}

RandomFinderLayout random_finder_layout(const std::uint8_t* data, std::size_t size) {
    ByteSource in(data, size);
    Setup s = read_setup(in);
    return {s.base, s.image_size, size - in.left()};
}

std::unique_ptr<FunctionFinder> make_random_finder(const std::uint8_t* data, std::size_t size,
                                                   std::vector<std::uint8_t>& image,
                                                   std::vector<FinderSeed>& seeds,
                                                   std::size_t max_image) {
    ByteSource in(data, size);
    const Setup setup = read_setup(in);

    // The image holds exactly image_size bytes, so a read past it is caught by
    // the address sanitizer. What the input does not cover repeats its rest.
    image.assign(std::min(setup.image_size, max_image), 0);
    const std::uint8_t* rest = in.rest();
    const std::size_t left = in.left();
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = left ? rest[i % left] : static_cast<std::uint8_t>(i * 37);

    auto f = std::make_unique<FunctionFinder>(image.data(), image.size(), setup.base);
    f->follow_literal_pointers = setup.follow;
    for (const FinderRemap& r : setup.remaps)
        f->add_remap(r.start, r.target, r.size, r.name);
    for (const FinderRegion& r : setup.regions)
        f->add_region(r.start, r.end, r.name);
    for (const auto& [at, b] : setup.bounds)
        f->entry_bounds[at] = b;
    seeds.clear();
    for (const Setup::Seed& s : setup.seeds)
        seeds.push_back({s.pc, s.mode, std::string(), s.load, s.probe, 0});
    return f;
}

std::string run_random_finder(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image;
    std::vector<FinderSeed> seeds;
    const std::unique_ptr<FunctionFinder> finder = make_random_finder(data, size, image, seeds);
    FunctionFinder& f = *finder;
    const std::uint32_t base = f.image_base;
    const std::size_t image_size = image.size();
    std::vector<FinderRemap> remaps = f.remaps;

    Checker c;
    // Seeds first, then a bounded walk over what the scans recorded and queued.
    std::vector<Setup::Seed> work;
    for (const FinderSeed& s : seeds)
        work.push_back({s.pc, s.load_address, s.mode, s.flags});
    for (std::size_t next = 0; next < work.size() && next < 96; ++next) {
        const Setup::Seed s = work[next];
        const std::size_t before = f.functions.size();
        f.scan_function(s.pc, s.mode, "", s.load, s.probe);
        if (f.functions.size() > before) {
            const FoundFunction& fn = f.functions.back();
            for (std::uint32_t t : fn.targets)
                work.push_back({t, 0, fn.mode, s.probe});
        }
        for (auto* queue : {&f.pending_seeds, &f.literal_pointer_seeds, &f.pointer_table_seeds}) {
            for (const FinderSeed& q : *queue)
                work.push_back({q.pc, q.load_address, q.mode, q.flags});
            queue->clear();
        }
        probe(f, s.pc, c);
        probe(f, s.load, c);
    }
    for (const FinderRemap& r : remaps) {
        probe(f, r.start, c);
        probe(f, r.start + r.size - 4, c);
        probe(f, r.target, c);
    }
    probe(f, base + static_cast<std::uint32_t>(image_size) - 1, c);
    probe(f, base + static_cast<std::uint32_t>(image_size) - 4, c);
    f.record_branch_target(base, 0); // outside a scan: nothing happens
    check_records(f, c);
    return c.problems;
}

} // namespace armv4t::test

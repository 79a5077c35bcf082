// The finder's registration, reads of the image through remaps, the shared
// plausibility tests and the diagnostics list.
#include "armv4t/finder/function_finder.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <algorithm>

namespace armv4t {
namespace {

// Turns guest addresses into image offsets and answers the questions a scan asks about an address.
// An address goes through remapped and image_offset, where translation and bounds are settled,
// before read16, read32 or decoded_run touches a byte; the plausibility tests build on those
// reads. Region lookups go through a page index that catches up with regions on demand, so const
// calls also write state and one finder must not be queried from two threads at once.
constexpr std::uint64_t kAddressLimit = 0xFFFFFFFFull;

// The address a runs from after the first remap covering it; false when that
// remap would move it past the top of the address space. Computed in 64 bits.
bool remapped(const std::vector<FinderRemap>& remaps, std::uint32_t a, std::uint64_t& out) {
    for (const FinderRemap& r : remaps) {
        // Subtracting instead of comparing with start + size keeps a remap that ends at the top of
        // the address space working: with start 0xFFFFF000 and size 0x1000 the 32-bit sum would
        // wrap to 0 and cover nothing.
        if (a >= r.start && a - r.start < r.size) {
            out = std::uint64_t{a - r.start} + r.target;
            // A covering remap settles the result even when it fails; later remaps are not tried.
            // Offset 0x200 with target 0xFFFFFF00 gives 0x100000100, so the address is refused.
            return out <= kAddressLimit;
        }
    }
    out = a;
    return true;
}

} // namespace

FunctionFinder::FunctionFinder(const std::uint8_t* image, std::size_t image_size,
                               std::uint32_t image_base)
    : image(image), image_size(image ? image_size : 0), image_base(image_base) {}

FunctionFinder::~FunctionFinder() = default;

void FunctionFinder::add_seed(const FinderSeed& seed) {
    if (seed.mark_known)
        known_keys.insert(finder_key(seed.pc, seed.mode == 1));
    seeds.push_back(seed);
}

void FunctionFinder::add_region(std::uint32_t start, std::uint32_t end, const std::string& name) {
    regions.push_back({start, end, name});
}

void FunctionFinder::add_remap(std::uint32_t start, std::uint32_t target, std::uint32_t size,
                               const std::string& name) {
    remaps.push_back({start, target, size, name});
}

void FunctionFinder::add_label(std::uint32_t address, const std::string& name) {
    label_addresses.insert(address);
    // A repeated address keeps the name given last.
    label_names[address] = name;
}

bool FunctionFinder::image_offset(std::uint32_t a, std::uint32_t n, std::uint64_t& offset) const {
    std::uint64_t t;
    if (!remapped(remaps, a, t) || t < image_base)
        return false;
    offset = t - image_base;
    // Both tests are needed: with n = 0 the second would accept the address just past the image.
    // For a 0x100-byte image, offset 0xFE with n = 2 passes, while n = 4 reaches 0x102 and fails.
    // Only the first byte's remap is looked up; the remaining bytes are taken to follow it in the
    // image.
    return offset < image_size && offset + n <= image_size;
}

bool FunctionFinder::translate(std::uint32_t a, std::uint32_t& out) const {
    std::uint64_t offset;
    if (!image_offset(a, 0, offset))
        return false;
    out = static_cast<std::uint32_t>(offset + image_base);
    return true;
}

bool FunctionFinder::readable(std::uint32_t a, std::uint32_t n) const {
    std::uint64_t offset;
    return image_offset(a, n, offset);
}

std::uint32_t FunctionFinder::read32(std::uint32_t a) const {
    // A remap that leads outside the image falls back to the untranslated
    // offset; either way nothing outside the image is read.
    std::uint64_t offset;
    if (!image_offset(a, 4, offset)) {
        if (a < image_base)
            return 0;
        offset = std::uint64_t{a} - image_base;
        if (offset + 4 > image_size)
            return 0;
    }
    const std::uint8_t* p = image + offset;
    // Assembled byte by byte as little-endian, so neither the host's byte order nor the alignment
    // of p matters.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::uint16_t FunctionFinder::read16(std::uint32_t a) const {
    std::uint64_t offset;
    if (!image_offset(a, 2, offset)) {
        if (a < image_base)
            return 0;
        offset = std::uint64_t{a} - image_base;
        if (offset + 2 > image_size)
            return 0;
    }
    const std::uint8_t* p = image + offset;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Stricter than read32: an address whose remap leads outside the image gives 0 here, without the
// fallback to the untranslated offset.
std::uint32_t FunctionFinder::read32_or_zero(std::uint32_t a) const {
    return readable32(a) ? read32(a) : 0;
}

namespace {

constexpr int kPageShift = 12;
constexpr std::uint32_t kWidePages = 16;

} // namespace

void FunctionFinder::sync_region_index() const {
    RegionIndex& x = region_index_;
    // The index stores positions in regions, so a list shorter than what was indexed makes it
    // stale and it is rebuilt from nothing.
    if (regions.size() < x.indexed)
        x = RegionIndex{};
    for (; x.indexed < regions.size(); ++x.indexed) {
        const FinderRegion& r = regions[x.indexed];
        // Skipping also keeps end - 1 below from wrapping when end is 0.
        if (r.end <= r.start)
            continue; // holds no address
        const std::uint32_t first = r.start >> kPageShift, last = (r.end - 1) >> kPageShift;
        const auto index = static_cast<std::uint32_t>(x.indexed);
        // The limit is on the difference, so up to 16 pages are listed singly. 0x02000000 to
        // 0x02010000 spans pages 0x2000 to 0x200F, difference 15, and gets 16 entries; one byte
        // more makes it wide.
        if (last - first >= kWidePages) {
            x.wide.push_back(index);
            continue;
        }
        for (std::uint64_t page = first; page <= last; ++page)
            x.pages[static_cast<std::uint32_t>(page)].push_back(index);
    }
}

// The first region registered that holds a: the lowest index among the
// page's regions and the wide ones, both kept in registration order.
const FinderRegion* FunctionFinder::find_region(std::uint32_t a) const {
    if (regions.empty())
        return nullptr;
    sync_region_index();
    auto first_holding = [&](const std::vector<std::uint32_t>& list) {
        for (std::uint32_t i : list)
            if (regions[i].start <= a && a < regions[i].end)
                return i;
        // The no-match value is larger than any usable index, so std::min below prefers a real
        // match from either list.
        return std::uint32_t{0xFFFFFFFF};
    };
    std::uint32_t best = first_holding(region_index_.wide);
    if (auto it = region_index_.pages.find(a >> kPageShift); it != region_index_.pages.end())
        best = std::min(best, first_holding(it->second));
    // The pointer leads into regions, so a later add_region may invalidate it.
    return best == 0xFFFFFFFF ? nullptr : &regions[best];
}

int FunctionFinder::decoded_run(std::uint32_t a, bool thumb, int max) const {
    const std::uint32_t width = thumb ? 2 : 4;
    int decoded = 0;
    for (; decoded < max; ++decoded) {
        // Computed in 64 bits so that a run near the top of the address space ends there instead
        // of continuing at address 0.
        std::uint64_t at = std::uint64_t{a} + std::uint64_t(decoded) * width;
        if (at > kAddressLimit || !readable(static_cast<std::uint32_t>(at), width))
            break;
        auto p = static_cast<std::uint32_t>(at);
        DecodedInsn d = thumb ? decode_thumb(read16(p), p) : decode_arm(read32(p), p);
        if (d.undefined)
            return -1;
    }
    return decoded;
}

bool FunctionFinder::plausible_code_start_n(std::uint32_t a, std::uint8_t mode,
                                            std::uint8_t full) const {
    const bool thumb = mode == 1;
    if (a & (thumb ? 1u : 3u))
        return false;
    if (!readable(a, thumb ? 2 : 4) || in_region(a))
        return false;
    // A run cut short by the end of the image still counts: two valid instructions followed by
    // unreadable memory give 2 and pass. One undefined instruction among those tried gives -1 and
    // rejects the address.
    return decoded_run(a, thumb, full ? 6 : 1) > 0;
}

bool FunctionFinder::plausible_code_start(std::uint32_t a, std::uint8_t mode) const {
    return plausible_code_start_n(a, mode, 1);
}

bool FunctionFinder::arm_prologue_at(std::uint32_t a) const {
    // Tries the words at a and a + 4, so one instruction may precede the push, such as MOV IP, SP.
    for (std::uint64_t at = a; at < std::uint64_t{a} + 8 && at <= kAddressLimit; at += 4) {
        auto p = static_cast<std::uint32_t>(at);
        if (!readable32(p))
            return false;
        DecodedInsn d = decode_arm(read32(p), p);
        const BlockOperands& b = d.block;
        if (d.op == kOpStm && !b.load && b.writeback && b.rn == 13 && b.pre && !b.up &&
            (b.reglist & 0x4000))
            return true;
    }
    return false;
}

bool FunctionFinder::thumb_push_at(std::uint32_t a) const {
    // 0xB5 is PUSH with LR in the list; the form without LR, 0xB4, is not accepted.
    return readable16(a) && (read16(a) >> 8) == 0xB5;
}

bool FunctionFinder::is_known(std::uint32_t pc, std::uint8_t mode) const {
    if (known_keys.empty())
        return false;
    return known_keys.count(finder_key(pc, mode == 1)) != 0;
}

bool FunctionFinder::holds_image_constant(std::uint8_t reg) const {
    // Keeps the index inside the sixteen registers.
    if (reg > 15)
        return false;
    const finder_detail::KnownValue& v =
        reg == facts_.current_rd ? facts_.old_rd : facts_.constant[reg];
    return v.known && in_window(v.value);
}

void FunctionFinder::add_diagnostic(std::uint32_t address, std::uint32_t function_start,
                                    const std::string& name, const std::string& kind) {
    // Once frozen the list stays as it is, and dropped records that at least one entry was lost.
    if (frozen) {
        dropped = 1;
        return;
    }
    const FinderRegion* r = find_region(address);
    // The region is copied, so the entry stays valid when regions grows; an address in no region
    // gets a default one.
    diagnostics.push_back({address, function_start, name, kind, r ? *r : FinderRegion{}});
}

} // namespace armv4t

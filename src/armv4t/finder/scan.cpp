// The function scan: decodes linearly from one entry, records control-flow
// targets and decides where the function ends. It never follows a branch;
// every recorded target becomes an entry of its own for the driver.
#include "armv4t/finder/function_finder.hpp"

#include "armv4t/arm_decoder.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <cstdio>

namespace armv4t {
namespace {

constexpr int kInstructionBudget = 4096;
constexpr std::uint8_t kCondHi = 8, kCondLs = 9, kCondCs = 2, kCondCc = 3;

} // namespace

// The value an instruction at cur sees when it uses pc as a base. Thumb aligns it down to a word
// first: at 0x102 the base is 0x104, not 0x106.
std::uint32_t FunctionFinder::pc_base(std::uint32_t cur) const {
    return thumb_ ? (cur & ~3u) + 4 : cur + 8;
}

// The instruction at cur, read from L + (cur - pc); false when the image does
// not hold it. In 64 bits, so nothing wraps at the top of the address space.
bool FunctionFinder::fetch(std::uint32_t cur, std::uint32_t width, DecodedInsn& out) const {
    // Code may run at one address and be stored at another. With scan_pc_ 0x03000000 and
    // scan_load_ 0x08001000, the instruction at 0x03000010 is read from 0x08001010.
    std::uint64_t at = std::uint64_t{scan_load_} + std::uint32_t(cur - scan_pc_);
    if (at > 0xFFFFFFFFull || at < image_base)
        return false;
    std::uint64_t o = at - image_base;
    if (o + width > image_size)
        return false;
    const std::uint8_t* p = image + o;
    if (thumb_) {
        out = decode_thumb(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8, cur);
    } else {
        out = decode_arm(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                             std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24,
                         cur);
    }
    return true;
}

// Adds at most one record to functions. It returns without a record when the load address is
// outside the window, pc has no translation, or the entry is already indexed.
void FunctionFinder::scan_function(std::uint32_t pc, std::uint8_t mode, const std::string& name,
                                   std::uint32_t load_address, std::uint8_t probe) {
    std::uint32_t load = load_address;
    if (load != 0) {
        if (!in_window(load))
            return;
    } else if (!translate(pc, load)) {
        return;
    }
    // The mode is part of the key, so one address can hold both an ARM and a Thumb function.
    const std::uint64_t key = std::uint64_t{pc} * 2 + mode;
    if (function_index.count(key))
        return;
    // Cleared here and tested after the loop: if it is set by then, everything this scan produced
    // is taken back.
    dropped = 0;
    frozen = probe;

    FoundFunction record;
    record.start = pc;
    record.load_address = load;
    record.mode = mode;
    record.end = pc;
    if (name.empty()) {
        char text[24];
        std::snprintf(text, sizeof text, "%s_%08X", mode == 1 ? "tfunc" : "afunc", pc);
        record.name = text;
    } else {
        record.name = name;
    }
    // The index is entered before the record exists, using the position push_back will give it.
    // Nothing else may append to functions until then.
    function_index[key] = functions.size();

    facts_.clear(); // scaled facts start with no source register
    // A range check in another function may have branched here, and compare_bounds then left the
    // register's limit under this address. The register number is checked because it indexes an
    // array.
    if (auto it = entry_bounds.find(pc); it != entry_bounds.end() && it->second.reg < 16)
        facts_.bound[it->second.reg] = {1, it->second.bound};

    // record_ is valid only while this scan runs, even when it throws.
    struct Detach {
        FoundFunction*& record;
        ~Detach() { record = nullptr; }
    } detach{record_};
    record_ = &record;
    scan_pc_ = pc;
    scan_load_ = load;
    scan_probe_ = probe;
    thumb_ = mode == 1;
    const std::uint32_t width = thumb_ ? 2 : 4;

    std::uint32_t cur = pc;
    for (int budget = kInstructionBudget;;) {
        DecodedInsn d;
        // An instruction whose end address would not fit in 32 bits is not taken.
        if (std::uint64_t{cur} + width > 0xFFFFFFFFull || !fetch(cur, width, d))
            break;
        if (in_region(cur)) {
            add_diagnostic(cur, pc, record.name, "branch");
            break;
        }
        // record.end has not moved yet, so the undefined instruction stays outside the function.
        if (d.undefined) {
            ++stats.undefined_stops;
            break;
        }
        // The order matters. Branch targets depend on register values from before this
        // instruction, and compare_bounds needs the pending compare that update_facts clears.
        control_flow(d);
        detect_jump_table(d);
        update_facts(d);

        record.end = cur + width;
        if (d.is_return || d.indirect) {
            // A conditional return or indirect jump may not be taken. The scan stops all the same,
            // so the next instruction is recorded as a target to keep that path.
            if (d.cond != kCondAlways)
                record_branch_target(cur + width, mode);
            break;
        }
        // A call comes back and a conditional branch can fall through, so only an unconditional
        // plain branch ends the function.
        if (d.is_branch && d.cond == kCondAlways && !d.is_call)
            break;
        if (--budget == 0)
            break;
        cur += width;
    }
    record_ = nullptr;

    // Undoes the scan: the index entry would point at a record that is not appended, and the seeds
    // waiting in the three lists are thrown away with it.
    if (dropped) {
        function_index.erase(key);
        pending_seeds.clear();
        literal_pointer_seeds.clear();
        pointer_table_seeds.clear();
        dropped = 0;
        return;
    }
    record.scan_end = record.end;
    functions.push_back(std::move(record));
}

// The checked way to record a target, for computed addresses and fall-throughs. It clears bit 0
// and silently drops address 0, an address without a translation and an instruction that would run
// past the image.
void FunctionFinder::record_branch_target(std::uint32_t target, std::uint8_t target_mode) {
    if (!record_)
        return;
    const std::uint32_t t = target & ~1u;
    std::uint32_t translated;
    if (t == 0 || !translate(t, translated))
        return;
    if (std::uint64_t{translated} - image_base + (target_mode == 1 ? 2 : 4) > image_size)
        return;
    if (in_region(t)) {
        add_diagnostic(t, record_->start, record_->name, "branch");
        return;
    }
    // The targets list carries no mode, so it takes only addresses in the record's own mode. A
    // target in the other mode becomes a seed, which inherits the probe flag of this scan.
    if (target_mode == record_->mode)
        record_->targets.push_back(t);
    else
        pending_seeds.push_back({t, target_mode, std::string(), 0, scan_probe_, 0});
    ++stats.targets_recorded;
}

// For targets encoded in the instruction itself, always in the current mode. Unlike
// record_branch_target it neither translates nor checks the image, and it needs record_ to be set.
void FunctionFinder::push_direct_target(std::uint32_t target) {
    if (in_region(target)) {
        add_diagnostic(target, record_->start, record_->name, "branch");
        return;
    }
    record_->targets.push_back(target);
    ++stats.targets_recorded;
}

void FunctionFinder::control_flow(const DecodedInsn& d) {
    const std::uint32_t cur = d.pc;
    const std::uint32_t width = thumb_ ? 2 : 4;
    const std::uint8_t mode = record_->mode;
    const bool bl_half = d.op == kOpBlHi || d.op == kOpBlLo;

    // One half of a Thumb BL does not hold the full target, so the pair is put together below.
    if (d.is_branch && !d.indirect && d.target != 0 && !(thumb_ && bl_half))
        push_direct_target(d.target);

    if (thumb_ && d.op == kOpBlHi) {
        DecodedInsn lo;
        if (fetch(cur + 2, 2, lo) && lo.op == kOpBlLo) {
            // The first half supplies the upper part of the target and the second the low offset.
            // The return address, cur + 4, is recorded as a target as well.
            std::uint32_t target = (d.target + lo.swi_imm) & ~1u;
            if (target != 0 && readable(target, width))
                push_direct_target(target);
            if (readable16(cur + 4))
                record_branch_target(cur + 4, mode);
        }
    }

    if (d.op == kOpSwi)
        record_branch_target(cur + width, mode);

    if (d.is_branch && d.indirect) {
        ++stats.indirect_branches;
        record_->has_indirect = 1;
        indirect_target(d);
    }

    compare_bounds(d);
}

// The branch must directly follow the compare, or the flags may no longer come from it.
void FunctionFinder::compare_bounds(const DecodedInsn& d) {
    const finder_detail::PendingCompare& c = facts_.compare;
    if (!c.pending || d.pc != c.address + (thumb_ ? 2 : 4) || !d.is_branch)
        return;
    std::uint32_t b;
    // Bounds are inclusive: after a compare with 5, HI or LS gives 5, while CS or CC gives 4. With
    // 0 the latter pair gives none, since 0 - 1 would wrap to a huge limit.
    if (d.cond == kCondHi || d.cond == kCondLs) {
        b = c.imm;
    } else if ((d.cond == kCondCs || d.cond == kCondCc) && c.imm != 0) {
        b = c.imm - 1;
    } else {
        return;
    }
    // HI and CS leave when out of range: the fall-through is in range. LS and
    // CC branch when in range: the target starts in range.
    if (d.cond == kCondHi || d.cond == kCondCs)
        facts_.bound[c.reg] = {1, b};
    else if (d.target != 0)
        entry_bounds[d.target] = {c.reg, b};
}

// An accepted literal code pointer becomes a probe seed.
void FunctionFinder::examine_literal(std::uint32_t v) {
    std::uint32_t c;
    bool thumb;
    // Bit 0 marks a Thumb address. With bit 0 clear, bit 1 must be clear too, because ARM code is
    // word-aligned.
    if (v & 1) {
        c = v & ~1u;
        thumb = true;
    } else if (v & 2) {
        return;
    } else {
        c = v;
        thumb = false;
    }
    std::uint32_t translated;
    if (!in_window(c) || in_region(c) || !translate(c, translated))
        return;
    // Many plain numbers decode as ARM instructions, so an ARM candidate needs a prologue besides
    // the decodable run that is enough for Thumb.
    int decoded = decoded_run(c, thumb, 6);
    if (decoded <= 0 || (!thumb && !arm_prologue_at(c)))
        return;
    literal_pointer_seeds.push_back({c, std::uint8_t(thumb ? 1 : 0), std::string(), 0, 1, 0});
    ++stats.literal_code_pointers;
}

} // namespace armv4t

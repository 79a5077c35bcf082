/*
 * Decodes one function in address order and gathers facts about its branches, calls and returns.
 * EmitImage turns a guest pc into an image offset; Prepass::run hands each decoded instruction to
 * step, which carries state from one to the next: the last address with an effect, the registers
 * still holding the entry link value, and the previous instruction. Once the walk has found the
 * idle back edges, a second pass decodes their loop bodies again to pick those that step a
 * register. run moves the result out, so a Prepass serves a single run.
 */
#include "armv4t/emit/prepass.hpp"

#include "armv4t/emit/kinds.hpp"

#include <algorithm>
#include <unordered_map>

namespace armv4t {

EmitImage::EmitImage(const FoundFunction& fn, const std::uint8_t* image, std::size_t image_size,
                     std::uint32_t image_base)
    : data(image), size(image_size), base(image_base), start(fn.start),
      load(fn.load_address != 0 ? fn.load_address : fn.start), thumb(fn.mode == 1) {}

// In 64 bits: pc - start + load may leave the 32-bit range either way.
bool EmitImage::readable(std::int64_t pc) const {
    if (data == nullptr)
        return false;
    const std::int64_t at = pc - std::int64_t{start} + std::int64_t{load};
    // Tested while still signed: with 4-byte instructions, a pc 4 below base would give off = 2^64
    // - 4, and off + 4 would wrap to 0 and pass the size check below.
    if (at < std::int64_t{base})
        return false;
    const std::uint64_t off = static_cast<std::uint64_t>(at - std::int64_t{base});
    return off + width() <= size;
}

DecodedInsn EmitImage::decode(std::uint32_t pc) const {
    // The offset is not checked here. The guest pc, not the load address, goes to the decoder, so
    // branch targets come out as guest addresses.
    const std::uint64_t off =
        static_cast<std::uint64_t>(std::int64_t{pc} - start + std::int64_t{load} - base);
    return emit_detail::decode_bytes(data + off, pc, thumb);
}

namespace {

struct PreviousInsn {
    bool decoded = false;
    DecodedInsn insn;
};

// Data processing that writes Rd, other than MOV.
bool writes_rd(std::uint16_t op) {
    return (op >= kOpAnd && op <= kOpRsc) || op == kOpOrr || op == kOpBic || op == kOpMvn;
}

bool plain_register(const ShifterOperand& op2) {
    return op2.is_register && !op2.by_register && op2.shift == kShiftLsl && op2.amount_or_rs == 0;
}

// The registers an instruction of an idle loop's body may write; all of them
// for kinds not listed (no elision then).
std::uint32_t written_registers(const DecodedInsn& d) {
    const std::uint16_t op = d.op;
    if (op >= kOpTst && op <= kOpCmn)
        return 0;
    if (is_data_processing(op) || op == kOpMrs || op == kOpMul || op == kOpMla)
        return 1u << (d.rd & 15u);
    if (is_long_multiply(op))
        return 1u << (d.rd & 15u) | 1u << (d.rn & 15u);
    // The base counts as written even without writeback, which can only lose an elision, not allow
    // a wrong one.
    if (is_single_transfer(op) && is_load(op))
        return 1u << (d.rd & 15u) | 1u << (d.transfer.rn & 15u);
    return 0xFFFFu;
}

// The register an unconditional ADD or SUB Rx, Rx, #imm (imm not 0) steps, or -1.
int stepped_register(const DecodedInsn& d) {
    if (d.cond != kCondAlways || (d.op != kOpAdd && d.op != kOpSub) || d.op2.is_register ||
        d.op2.imm == 0 || d.rd != d.rn || d.rd == 15)
        return -1;
    return d.rd;
}

class Prepass {
public:
    Prepass(const FoundFunction& fn, const EmitImage& img, bool self_loops)
        : fn_(fn), img_(img), self_loops_(self_loops) {
        link_copies_[14] = true;
        // call_is_jump looks a target up by image base alone, so calls are examined only when the
        // function runs at the address its bytes are stored at.
        in_place_ = fn.load_address == 0 || fn.load_address == fn.start;
    }

    PrepassResult run() {
        const unsigned w = img_.width();
        // The instruction before the entry seeds prev_, so that a BX at the very start can still
        // be matched with a pop just ahead of it. Signed 64 bits keep start 0 from wrapping.
        const std::int64_t before = std::int64_t{fn_.start} - w;
        if (before >= 0 && img_.readable(before)) {
            prev_.decoded = true;
            prev_.insn = img_.decode(static_cast<std::uint32_t>(before));
        }
        // A 64-bit counter, since a 32-bit one stepping past 0xFFFFFFFC would wrap to 0 and stay
        // below end.
        for (std::uint64_t pc = fn_.start; pc < fn_.end; pc += w) {
            if (!img_.readable(static_cast<std::int64_t>(pc)))
                break;
            const DecodedInsn d = img_.decode(static_cast<std::uint32_t>(pc));
            step(d);
            prev_.decoded = true;
            prev_.insn = d;
        }
        find_stepping_backedges();
        return std::move(out_);
    }

private:
    void effect(std::uint32_t pc) { last_effect_pc_ = pc; }

    // A back edge whose body [target, edge) is a straight line (no branch
    // around the step) with one register stepped once and written nowhere
    // else, and the only idle back edge to its head (another one would see
    // the head's record left behind by this one).
    void find_stepping_backedges() {
        std::unordered_map<std::uint32_t, unsigned> edges_to;
        for (std::uint32_t pc : out_.idle_backedges)
            ++edges_to[img_.decode(pc).target];
        for (std::uint32_t pc : out_.idle_backedges) {
            const std::uint32_t target = img_.decode(pc).target;
            if (edges_to[target] != 1)
                continue;
            std::uint32_t steps = 0, others = 0;
            bool straight = true;
            // The first walk has already read these addresses, so decode needs no new readable
            // check. A branch to itself has an empty body, leaves steps at 0 and is not recorded.
            for (std::uint32_t at = target; at < pc && straight; at += img_.width()) {
                const DecodedInsn d = img_.decode(at);
                if (is_branch_kind(d.op) || d.undefined) {
                    straight = false;
                    break;
                }
                const int r = stepped_register(d);
                // A second step of the same register lands in others and cancels the first: ADD
                // R0, R0, #1 then SUB R0, R0, #1 gives steps = 1, others = 1, and nothing remains
                // below.
                if (r >= 0 && (steps >> r & 1u) == 0 && (others >> r & 1u) == 0)
                    steps |= 1u << r;
                else
                    others |= written_registers(d);
            }
            if (straight && (steps & ~others) != 0)
                out_.stepping_backedges.insert(pc);
        }
    }

    void note_jump_call(std::uint32_t pc, std::uint32_t target) {
        // A BL to the next instruction only falls through with the link register set, so it is not
        // treated as a jump.
        if (target == pc + img_.width())
            return;
        if (!call_is_jump(img_.data, img_.size, img_.base, target, img_.thumb))
            return;
        out_.jump_calls[pc] = target;
        if (target >= fn_.start && target < std::min(fn_.end, pc))
            out_.labels.insert(target);
    }

    void step(const DecodedInsn& d) {
        const std::uint32_t pc = d.pc;
        const std::uint16_t op = d.op;
        if (op == kOpB) {
            const std::uint32_t t = d.target;
            // A branch to itself is the tightest idle loop (where programs park).
            if (t >= fn_.start && t < fn_.end && (t < pc || (self_loops_ && t == pc))) {
                out_.labels.insert(t);
                // Idle means no effect at or after the head: with the last effect at 0x100, a
                // branch from 0x10C back to 0x104 qualifies, but one back to 0x100 does not.
                if (last_effect_pc_ < std::int64_t{t})
                    out_.idle_backedges.insert(pc);
            }
            // Marked after the idle test, so an edge does not disqualify itself but does
            // disqualify a later edge whose loop encloses it.
            if (t <= pc)
                effect(pc);
        } else if (op == kOpBl) {
            if (in_place_)
                note_jump_call(pc, d.target);
            link_copies_[14] = false;
            effect(pc);
        } else if (op == kOpBlLo) {
            // The Thumb BL is two instructions; the target is the prefix's value plus the offset
            // this half carries in swi_imm, so 0x08001004 and 0x20 give 0x08001024.
            if (in_place_ && pc >= 2 && img_.readable(std::int64_t{pc} - 2)) {
                const DecodedInsn hi = img_.decode(pc - 2);
                if (hi.op == kOpBlHi)
                    note_jump_call(pc, (hi.target + d.swi_imm) & ~1u);
            }
            link_copies_[14] = false;
            effect(pc);
        } else if (op == kOpBlHi) {
            link_copies_[14] = false;
            effect(pc);
        } else if (op == kOpBx) {
            const unsigned r = d.rm & 15u;
            const DecodedInsn& p = prev_.insn;
            // Matches pairs such as POP {R3} then BX R3, where the popped value is taken as the
            // return address.
            if (prev_.decoded && p.op == kOpLdm && p.block.load && p.block.rn == 13 &&
                p.block.writeback && (p.block.reglist >> r & 1u))
                out_.bx_returns.insert(pc);
            if (link_copies_[r])
                out_.bx_returns.insert(pc);
            effect(pc);
        } else if (op == kOpMov) {
            // MOV R12, LR passes the mark on to R12. A conditional move clears it, since the
            // register may then hold either value.
            link_copies_[d.rd & 15u] =
                plain_register(d.op2) && d.cond == kCondAlways && link_copies_[d.op2.rm & 15u];
            if (d.rd == 15)
                effect(pc);
        } else if (writes_rd(op) || is_load(op) || op == kOpMrs || op == kOpMul || op == kOpMla) {
            link_copies_[d.rd & 15u] = false;
            if (d.rd == 15)
                effect(pc);
        } else if (op == kOpSwp || op == kOpSwpb) {
            link_copies_[d.rd & 15u] = false;
            effect(pc);
        } else if (is_long_multiply(op)) {
            link_copies_[d.rd & 15u] = false;
            link_copies_[d.rn & 15u] = false;
            if (d.rd == 15 || d.rn == 15)
                effect(pc);
        } else if (op >= kOpTst && op <= kOpCmn) {
            // compares write no register
        } else if (op == kOpLdm) {
            if (d.block.load)
                for (unsigned r = 0; r < 16; ++r)
                    if (d.block.reglist >> r & 1u)
                        link_copies_[r] = false;
            effect(pc);
        } else {
            effect(pc);
        }
    }

    const FoundFunction& fn_;
    const EmitImage& img_;
    const bool self_loops_;
    bool in_place_ = true;
    bool link_copies_[16] = {};
    // Below address 0, so a loop whose head is at 0 can still be idle.
    std::int64_t last_effect_pc_ = -1;
    PreviousInsn prev_;
    PrepassResult out_;
};

} // namespace

PrepassResult run_prepass(const FoundFunction& fn, const EmitImage& img, bool self_loops) {
    return Prepass(fn, img, self_loops).run();
}

} // namespace armv4t

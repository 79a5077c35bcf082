// The bounded walk of a call target that decides whether a BL is a jump.
#include "armv4t/emit/kinds.hpp"
#include "armv4t/emit/prepass.hpp"

#include <unordered_set>

namespace armv4t {
namespace {

// Follows a call target's instructions to learn whether the return address in R14 can matter.
// call_is_jump checks the image and target, then starts walk_callee, which carries one CalleeWalk
// through its recursion, so the visited set and the budget cover all paths together. True means
// each path followed overwrites R14 before reading it, or comes back to an address already walked.
// What the walk cannot judge gives false.
constexpr int kWalkBudget = 256;

bool code_address(std::uint32_t a) {
    return (a >= 0x08000000u && a <= 0x0DFFFFFFu) || a < 0x4000u;
}

struct CalleeWalk {
    const std::uint8_t* image;
    std::size_t size;
    std::uint32_t base;
    bool thumb;
    std::unordered_set<std::uint32_t> visited;
    int budget = kWalkBudget;
};

bool reads_rn(std::uint16_t op) {
    return (op >= kOpAnd && op <= kOpOrr) || op == kOpBic;
}

} // namespace

bool walk_callee(CalleeWalk& w, std::uint32_t a);

bool walk_callee(CalleeWalk& w, std::uint32_t a) {
    const unsigned width = w.thumb ? 2u : 4u;
    for (;;) {
        // A repeated address adds nothing: its first visit judges it, and a single false ends the
        // whole walk through the && below. Testing this before the budget makes closing a loop
        // free.
        if (!w.visited.insert(a).second)
            return true;
        if (w.budget == 0)
            return false;
        --w.budget;
        if (!code_address(a) || a < w.base)
            return false;
        // Widened to 64 bits so that adding the width cannot wrap past the size test.
        const std::uint64_t off = std::uint64_t{a} - w.base;
        if (off + width > w.size)
            return false;
        const DecodedInsn d = emit_detail::decode_bytes(w.image + off, a, w.thumb);
        if (d.undefined || d.op == kOpUnd)
            return false;
        // A conditional write may leave the old R14 in place, so the walk goes on after it.
        const bool al = d.cond == kCondAlways;
        const std::uint16_t op = d.op;
        if (op == kOpBl)
            return al;
        if (op == kOpBlHi)
            return true;
        if (op == kOpB) {
            if (al) {
                a = d.target;
                continue;
            }
            return walk_callee(w, d.target) && walk_callee(w, a + width);
        }
        // MSR can switch to a mode with its own banked R14, after which the register tests below
        // would watch the wrong one.
        if (d.writes_pc || d.is_branch || op == kOpBlLo || op == kOpSwi || op == kOpMsr)
            return false;
        const TransferOperands& t = d.transfer;
        if (is_load(op)) {
            // Reads are tested before writes, so LDR R14, [R14] gives false although it replaces
            // R14.
            if (t.rn == 14 || (t.reg_offset && t.rm == 14))
                return false;
            if (al && d.rd == 14)
                return true;
        } else if (is_store(op)) {
            if (d.rd == 14 || t.rn == 14 || (t.reg_offset && t.rm == 14))
                return false;
        } else if (op == kOpLdm) {
            if (d.block.psr_user || d.block.rn == 14)
                return false;
            if (al && (d.block.reglist & 0x4000u))
                return true;
        } else if (op == kOpStm) {
            if (d.block.psr_user || d.block.rn == 14 || (d.block.reglist & 0x4000u))
                return false;
        } else if (op == kOpSwp || op == kOpSwpb) {
            if (d.rn == 14 || d.rm == 14)
                return false;
            if (al && d.rd == 14)
                return true;
        } else if (op >= kOpMul && op <= kOpSmlal) {
            if (d.rd == 14 || d.rn == 14 || d.rs == 14 || d.rm == 14)
                return false;
        } else if (op == kOpMrs) {
            if (al && d.rd == 14)
                return true;
        } else if (is_data_processing(op)) {
            if (reads_rn(op) && d.rn == 14)
                return false;
            // amount_or_rs names a register only with by_register; a shift by the constant 14
            // reads no R14.
            if (d.op2.is_register &&
                (d.op2.rm == 14 || (d.op2.by_register && d.op2.amount_or_rs == 14)))
                return false;
            const bool compare = op >= kOpTst && op <= kOpCmn;
            if (!compare && al && d.rd == 14)
                return true;
        }
        a += width;
    }
}

bool call_is_jump(const std::uint8_t* image, std::size_t size, std::uint32_t base,
                  std::uint32_t target, bool thumb) {
    if (image == nullptr || !code_address(target))
        return false;
    CalleeWalk w{image, size, base, thumb, {}, kWalkBudget};
    return walk_callee(w, target & ~1u);
}

} // namespace armv4t

// Jump-table detection: a word load indexed from a table address, followed by
// a jump through the loaded register, is handed to table recovery.
#include "armv4t/finder/function_finder.hpp"

#include "armv4t/finder/switches.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

namespace armv4t {

void FunctionFinder::detect_jump_table(const DecodedInsn& d) {
    if (finder_jump_tables_off())
        return;
    finder_detail::PendingTable& table = facts_.table;
    if (table.pending) {
        std::uint8_t exchange;
        if (jump_site_exchange(d, exchange)) {
            ++stats.jump_tables_attempted;
            const std::uint32_t base = table.address;
            const std::uint32_t bound = table.count_known ? table.count : 0;
            table = {};
            recover_jump_table(base, 4, d.pc, exchange, bound);
        } else if (d.rd == table.reg) {
            table = {};
        }
    }

    if (d.op != kOpLdr)
        return;
    const TransferOperands& t = d.transfer;
    if (t.reg_offset) {
        const finder_detail::KnownValue& base = facts_.constant[t.rn];
        if (t.rn <= 15 && t.rm <= 15 && t.shift == kShiftLsl && t.amount == 2 && !t.by_reg &&
            base.known && in_window(base.value)) {
            const finder_detail::KnownValue& index = facts_.bound[t.rm];
            table = {1, base.value, index.known, index.value + 1, d.rd};
        }
        return;
    }
    const finder_detail::TableIndexFact& index = facts_.table_index[t.rn];
    if (index.known && index.stride == 4) {
        std::uint32_t offset = t.pre ? (t.up ? t.imm : 0u - t.imm) : 0;
        table = {1, index.base + offset, index.bound_known, index.bound + 1, d.rd};
    }
}

// Whether d jumps through the pending table's register, and how.
bool FunctionFinder::jump_site_exchange(const DecodedInsn& d, std::uint8_t& exchange) const {
    const std::uint8_t reg = facts_.table.reg;
    auto bx_of_reg_at = [&](std::uint32_t a) {
        if (!readable16(a))
            return false;
        DecodedInsn v = decode_thumb(read16(a), a);
        return v.op == kOpBx && v.rm == reg;
    };

    if (d.op == kOpBx && d.rm == reg) {
        exchange = 1;
        return true;
    }
    if (d.op == kOpMov && d.rd == 15 && d.op2.is_register && !d.op2.by_register &&
        d.op2.amount_or_rs == 0 && d.op2.rm == reg) {
        exchange = 0;
        return true;
    }
    // A call through a BX veneer. The first half of a Thumb BL carries only
    // part of the destination, so the pair is taken together below.
    if (d.is_call && d.target != 0 && !(thumb_ && d.op == kOpBlHi) && bx_of_reg_at(d.target)) {
        exchange = 1;
        return true;
    }
    if (thumb_ && d.op == kOpBlHi) {
        DecodedInsn lo;
        if (fetch(d.pc + 2, 2, lo) && lo.op == kOpBlLo &&
            bx_of_reg_at((d.target + lo.swi_imm) & ~1u)) {
            exchange = 1;
            return true;
        }
    }
    return false;
}

} // namespace armv4t

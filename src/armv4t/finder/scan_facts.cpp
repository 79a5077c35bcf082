// How one instruction changes the scan's register facts, and the targets of
// indirect branches that those facts determine.
#include "armv4t/finder/function_finder.hpp"

#include "armv4t/op_kind.hpp"

#include <bit>

namespace armv4t {
namespace {

using finder_detail::CopyFact;
using finder_detail::KnownValue;
using finder_detail::ScaledFact;
using finder_detail::TableIndexFact;

// A register operand taken as it is: not shifted by a register, amount 0.
bool unshifted_register(const ShifterOperand& op) {
    return op.is_register && !op.by_register && op.amount_or_rs == 0;
}

// Post-indexed transfers access the unchanged base, so their offset counts as 0 here.
std::int32_t transfer_offset(const TransferOperands& t) {
    if (!t.pre)
        return 0;
    return t.up ? static_cast<std::int32_t>(t.imm) : -static_cast<std::int32_t>(t.imm);
}

// The result of an ALU operation that can form a branch target.
bool combine(std::uint16_t op, std::uint32_t a, std::uint32_t b, std::uint32_t& out) {
    switch (op) {
    case kOpAnd:
        out = a & b;
        return true;
    case kOpEor:
        out = a ^ b;
        return true;
    case kOpSub:
        out = a - b;
        return true;
    // Reverse subtract takes the first operand from the second.
    case kOpRsb:
        out = b - a;
        return true;
    case kOpAdd:
        out = a + b;
        return true;
    case kOpOrr:
        out = a | b;
        return true;
    case kOpBic:
        out = a & ~b;
        return true;
    // Operations that need the carry flag, among others, give no target, since no fact holds the
    // flag.
    default:
        return false;
    }
}

} // namespace

// Stores pass their address through the same normalise call, so a load has to do so too in order
// to meet the slot a store filled. False means no value is known for that slot.
bool FunctionFinder::slot_value(std::uint8_t base, std::int32_t offset,
                                std::uint32_t& value) const {
    const finder_detail::StackSlot* s = facts_.find_slot(facts_.normalise(base, offset));
    if (!s)
        return false;
    value = s->value;
    return true;
}

// Handles four ways to reach pc: an ALU result, LDR, LDM and BX. Where the facts do not determine
// the value nothing is recorded, and the jump is only counted by control_flow.
void FunctionFinder::indirect_target(const DecodedInsn& d) {
    const std::uint32_t cur = d.pc;
    const std::uint8_t mode = record_->mode;
    const auto& constant = facts_.constant;
    // An odd loaded word is recorded as Thumb, while an even one keeps the mode of the scan.
    auto loaded_mode = [&](std::uint32_t v) { return std::uint8_t(v & 1 ? 1 : mode); };

    // The second operand must be an immediate or an unshifted register with a known value; a
    // shifted one is not evaluated.
    if (is_data_processing(d.op) && d.rd == 15 &&
        (!d.op2.is_register || (unshifted_register(d.op2) && constant[d.op2.rm].known))) {
        const bool imm = !d.op2.is_register;
        const std::uint32_t v = imm ? d.op2.imm : constant[d.op2.rm].value;
        std::uint32_t value;
        if (d.op == kOpMov) {
            value = v;
        } else if (d.op == kOpMvn) {
            value = ~v;
        } else {
            std::uint32_t first;
            // As an ALU operand pc reads two instructions ahead, and here the Thumb value is not
            // aligned down as it is in pc_base.
            if (d.rn == 15)
                first = thumb_ ? cur + 4 : cur + 8;
            else if (constant[d.rn].known)
                first = constant[d.rn].value;
            else
                return;
            if (!combine(d.op, first, v, value))
                return;
        }
        const bool other_mode = imm && d.rn != 15 && (value & 1);
        record_branch_target(value, other_mode ? std::uint8_t{1} : mode);
        return;
    }

    if (d.op == kOpLdr && d.rd == 15 && !d.transfer.reg_offset) {
        const std::uint8_t rn = d.transfer.rn;
        const std::int32_t offset = transfer_offset(d.transfer);
        // Readable memory is tried first. If the address is unknown or not readable, a value
        // stored earlier through the same base may still give the target.
        if (rn == 15 || constant[rn].known) {
            std::uint32_t address =
                (rn == 15 ? pc_base(cur) : constant[rn].value) + std::uint32_t(offset);
            if (readable32(address)) {
                // An unaligned word load reads the aligned word and rotates it: 0x44332211 read at
                // an address ending in binary 01 gives 0x11443322.
                std::uint32_t v = std::rotr(read32(address & ~3u), int(address & 3) * 8);
                record_branch_target(v, loaded_mode(v));
                return;
            }
        }
        std::uint32_t v;
        if (rn != 15 && slot_value(rn, offset, v))
            record_branch_target(v, loaded_mode(v));
        return;
    }

    // Bit 15 of the list is pc. An empty list is treated as loading pc too, which is what this
    // architecture does.
    if (d.op == kOpLdm && (d.block.reglist & 0x8000 || d.block.reglist == 0) && d.block.rn < 15) {
        const BlockOperands& b = d.block;
        std::int32_t offset;
        if (b.reglist == 0) {
            // With an empty list the base moves by 64 bytes, as if 16 registers were transferred.
            // The single word is at the lowest address of that block, hence -64 or -60 when going
            // down.
            offset = b.up ? (b.pre ? 4 : 0) : (b.pre ? -64 : -60);
        } else {
            // The highest register has the highest address, so pc lies above the n others. POP
            // {r4, r5, pc} has n = 2 and finds it at offset 8; going down, pc is at the base or 4
            // below it.
            int n = std::popcount(unsigned(b.reglist & 0x7FFF));
            offset = b.up ? n * 4 + (b.pre ? 4 : 0) : (b.pre ? -4 : 0);
        }
        std::uint32_t v;
        // Loading pc this way does not change the instruction set on ARMv4T, so the mode stays and
        // record_branch_target drops bit 0.
        if (slot_value(b.rn, offset, v))
            record_branch_target(v, mode);
        return;
    }

    if (d.op == kOpBx) {
        // BX pc reads an address with bit 0 clear, so it continues in ARM state. From Thumb code
        // at 0x102 it goes to 0x104.
        if (d.rm == 15) {
            record_branch_target(thumb_ ? (cur & ~3u) + 4 : cur + 8, 0);
        } else if (constant[d.rm].known) {
            std::uint32_t v = constant[d.rm].value;
            record_branch_target(v, std::uint8_t(v & 1));
        }
        // A link register loaded with a known value is where the call returns.
        if (d.rm != 14 && constant[14].known) {
            std::uint32_t lr = constant[14].value;
            record_branch_target(lr, std::uint8_t(lr & 1));
        }
    }
}

// Runs after the targets of the same instruction are taken. Memory effects come first because a
// store needs the register values from before general_tail changes them.
void FunctionFinder::update_facts(const DecodedInsn& d) {
    bool compare_set = false;
    const TransferOperands& t = d.transfer;
    const BlockOperands& b = d.block;

    // Only a compare with an immediate can give a bound. It stays pending for one instruction, as
    // any other instruction clears it at the end of this method.
    if (d.op == kOpCmp && !d.op2.is_register && d.rn <= 15) {
        facts_.compare = {1, d.pc, d.rn, d.op2.imm};
        compare_set = true;
    } else if (d.op == kOpStr) {
        // A stored pc reads 12 bytes ahead in ARM state, not the 8 that pc_base gives.
        KnownValue stored = d.rd == 15 ? KnownValue{1, thumb_ ? (d.pc + 4) & ~3u : d.pc + 12}
                                       : facts_.constant[d.rd];
        // A slot is kept only for a known value at a fixed offset from a base that does not move.
        // Any other word store may have overwritten any slot, so all of them go.
        if (!t.writeback && !t.reg_offset && t.rn <= 14 && stored.known)
            facts_.store_slot(facts_.normalise(t.rn, transfer_offset(t)), stored.value);
        else
            facts_.forget_all_slots();
    } else if (d.op == kOpStrb || d.op == kOpStrh) {
        // A byte or halfword changes only part of a word, and slots hold whole words.
        facts_.forget_all_slots();
    } else if (d.op == kOpStm) {
        store_multiple_facts(d);
    } else if (d.op == kOpLdm) {
        // An empty list counts as a load of pc, in line with indirect_target.
        const std::uint16_t list = b.reglist ? b.reglist : 0x8000;
        for (std::uint8_t r = 0; r < 16; ++r)
            if (list & (1u << r))
                facts_.forget_register(r);
        if (b.writeback)
            facts_.forget_register(b.rn);
    }

    general_tail(d);
    if (!compare_set)
        facts_.compare.pending = 0;
}

// Records what a push leaves in memory, so that a later pop into pc can be resolved by
// indirect_target.
void FunctionFinder::store_multiple_facts(const DecodedInsn& d) {
    const BlockOperands& b = d.block;
    if (b.rn > 14 || b.reglist == 0) {
        facts_.forget_all_slots();
        return;
    }
    // Slot offsets count from a register, so once the base moves the slots tied to it no longer
    // hold. If the base is itself a copy, all slots are dropped.
    if (b.writeback) {
        if (facts_.copy_of[b.rn].known) {
            facts_.forget_all_slots();
        } else {
            for (finder_detail::StackSlot& s : facts_.slots)
                if (s.reg == b.rn)
                    s.valid = 0;
        }
    }
    // Offsets are from the base as it is after the instruction.
    const int n = std::popcount(unsigned(b.reglist));
    // For STMDB sp!, {r4, lr}, n is 2 and total and first are both -8. Taking off the writeback
    // leaves r4 at offset 0 and lr at 4, where POP {r4, pc} looks for pc.
    const int total = b.up ? n * 4 : -n * 4;
    const int first = b.up ? (b.pre ? 4 : 0) : total + (b.pre ? 0 : 4);
    int i = 0;
    // Registers go to memory in ascending order, the lowest number at the lowest address.
    for (std::uint8_t r = 0; r < 16; ++r) {
        if (!(b.reglist & (1u << r)))
            continue;
        const std::int32_t offset = first + i * 4 - (b.writeback ? total : 0);
        const finder_detail::SlotAddress at = facts_.normalise(b.rn, offset);
        if (r == 15)
            facts_.store_slot(at, thumb_ ? (d.pc & ~3u) + 4 : d.pc + 12);
        else if (facts_.constant[r].known)
            facts_.store_slot(at, facts_.constant[r].value);
        else
            facts_.forget_slot(at);
        // Counts unknown registers too: each takes up a word, and its old slot value has been
        // forgotten.
        ++i;
    }
}

// Updates the facts of the destination register; a number above 15 means there is none.
void FunctionFinder::general_tail(const DecodedInsn& d) {
    const std::uint8_t r = d.rd;
    if (r > 15)
        return;
    auto& constant = facts_.constant;
    auto& copy_of = facts_.copy_of;
    const ShifterOperand& op2 = d.op2;
    const TransferOperands& t = d.transfer;
    // constant[r] is overwritten before index_facts runs. The old value is kept for instructions
    // such as ADD r0, r0, r1, where the destination was also the table base.
    facts_.current_rd = r;
    facts_.old_rd = constant[r];

    if (d.op == kOpMov && !op2.is_register) {
        constant[r] = {1, op2.imm};
        copy_of[r] = {};
    } else if (d.op == kOpMov && unshifted_register(op2) && op2.rm <= 15) {
        if (op2.rm == 15) {
            // Takes the word-aligned value in Thumb, as pc_base does for literal loads.
            constant[r] = {1, pc_base(d.pc)};
            copy_of[r] = {};
        } else {
            const std::uint8_t rm = op2.rm;
            // A copy of a copy names the first register: after r1 = r0 and r2 = r1, r2 is a copy
            // of r0, so a later change of r1 does not matter to it.
            const CopyFact copy = copy_of[rm].known ? copy_of[rm] : CopyFact{1, rm, 0};
            constant[r] = constant[rm];
            copy_of[r] = copy;
        }
    } else if ((d.op == kOpAdd || d.op == kOpSub) && !op2.is_register) {
        if (d.op == kOpAdd && d.rn == 15)
            constant[r] = {1, pc_base(d.pc) + op2.imm};
        else if (constant[d.rn].known)
            constant[r] = {1, d.op == kOpAdd ? constant[d.rn].value + op2.imm
                                             : constant[d.rn].value - op2.imm};
        else
            constant[r] = {};
        // An added or subtracted offset ends the copy relation, even if the offset is 0.
        copy_of[r] = {};
    } else if (d.op == kOpLdr && !t.writeback && !t.reg_offset &&
               (t.rn == 15 || constant[t.rn].known)) {
        const std::uint32_t base = t.rn == 15 ? pc_base(d.pc) : constant[t.rn].value;
        const std::uint32_t address = base + std::uint32_t(transfer_offset(t));
        copy_of[r] = {};
        if (!readable32(address)) {
            constant[r] = {};
        } else {
            const std::uint32_t v = std::rotr(read32(address & ~3u), int(address & 3) * 8);
            constant[r] = {1, v};
            // Only a load through pc is a literal. Its value is tried as a code pointer if that
            // option is on, and as the start of a pointer table in either case.
            if (t.rn == 15) {
                if (follow_literal_pointers) {
                    ++stats.literal_loads_examined;
                    examine_literal(v);
                }
                scan_pointer_table(v);
            }
        }
    } else {
        // An operation without a rule above makes the register unknown, as a stale constant could
        // produce a false branch target.
        facts_.kill(r);
    }

    facts_.forget_based_on(r);
    // Must come before the bound of r is cleared: LSL r0, r0, #2 still needs the limit that a
    // compare gave the old r0.
    index_facts(d, r);
    facts_.current_rd = finder_detail::kNoRegister;
    // Branches are left out because compare_bounds may have set a bound for this very instruction,
    // which would be lost at once.
    if (!d.is_branch)
        facts_.bound[r] = {};

    // The range test relies on the single-transfer operations standing together in the order of
    // the op kinds. Writeback changes the base, so its own facts and those built on it go.
    if (d.op >= kOpLdr && d.op <= kOpLdrsh && t.writeback) {
        facts_.kill(t.rn);
        facts_.scaled[t.rn] = {};
        facts_.table_index[t.rn] = {};
        facts_.forget_based_on(t.rn);
    }
}

// Shifted-index and table-address facts of the destination.
void FunctionFinder::index_facts(const DecodedInsn& d, std::uint8_t r) {
    const ShifterOperand& op2 = d.op2;
    auto& scaled = facts_.scaled;
    auto& table_index = facts_.table_index;
    auto& bound = facts_.bound;
    // The image constant a register holds before this instruction.
    auto base_of = [&](std::uint8_t reg) {
        return reg == facts_.current_rd ? facts_.old_rd.value : facts_.constant[reg].value;
    };
    // Describes base + (index << shift), with an entry size of 1 << shift, so a shift of 2 means
    // 4-byte entries. A limit known at the shift is preferred; otherwise one found later for the
    // source register is used.
    auto indexed = [&](std::uint32_t base, const ScaledFact& s) {
        TableIndexFact f{1, base, 1u << s.shift, 0, 0};
        if (s.bound_known) {
            f.bound_known = 1;
            f.bound = s.bound;
        } else if (s.source < 16 && bound[s.source].known) {
            f.bound_known = 1;
            f.bound = bound[s.source].value;
        }
        return f;
    };

    // Both start empty, so a destination that matches no rule below loses its old index facts.
    ScaledFact new_scaled;
    TableIndexFact new_index;
    const bool lsl = op2.is_register && !op2.by_register && op2.shift == kShiftLsl;
    if (d.op == kOpMov && lsl && op2.rm <= 15 && op2.amount_or_rs > 0) {
        const std::uint8_t rm = op2.rm;
        // The source register is kept beside its limit because the range check may come after the
        // shift.
        new_scaled = {1, op2.amount_or_rs, bound[rm].known, bound[rm].value, rm};
    } else if (d.op == kOpMov && lsl && op2.rm <= 15 && op2.amount_or_rs == 0 && op2.rm != r) {
        if (scaled[op2.rm].valid)
            new_scaled = scaled[op2.rm];
        if (table_index[op2.rm].known)
            new_index = table_index[op2.rm];
    } else if (d.op == kOpAdd && op2.is_register && !op2.by_register && d.rn <= 15 &&
               op2.rm <= 15) {
        const std::uint8_t rn = d.rn, rm = op2.rm;
        // The shift and the addition can be one instruction: ADD r0, r1, r2, LSL #2 gives a table
        // at the value of r1 with 4-byte entries.
        if (lsl && op2.amount_or_rs > 0) {
            if (holds_image_constant(rn))
                new_index = {1, base_of(rn), 1u << op2.amount_or_rs, bound[rm].known,
                             bound[rm].value};
        } else if (op2.amount_or_rs == 0) {
            // Addition works either way round, so the table base may be the first or the second
            // operand.
            if (holds_image_constant(rn) && scaled[rm].valid)
                new_index = indexed(base_of(rn), scaled[rm]);
            else if (holds_image_constant(rm) && scaled[rn].valid)
                new_index = indexed(base_of(rm), scaled[rn]);
        }
    }
    // Written last because the rules above read these arrays, and r may be one of the operands.
    scaled[r] = new_scaled;
    table_index[r] = new_index;
}

} // namespace armv4t

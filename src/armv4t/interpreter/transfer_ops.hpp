// Single, halfword and block transfers, and swaps, on any bus class.
// Internal to the interpreter.
#pragma once

#include "armv4t/interpreter/exec.hpp"
#include "armv4t/op_kind.hpp"

namespace armv4t::interp {
namespace transfer_detail {

// A word read at any address: the aligned word rotated so the addressed byte
// comes first.
template <class B> std::uint32_t read_word_rotated(B& bus, std::uint32_t address) {
    // With 0x44332211 in memory and an address ending in 1, the result is 0x11443322.
    return arm_rotate_load_word(bus.read32(address & ~3u), address);
}

// The width follows the kind alone and serves the cycle charge: an ldrsh at an odd address reads
// one byte but is charged as a halfword.
constexpr std::uint8_t access_width(std::uint16_t kind) {
    switch (kind) {
    case kOpLdr:
    case kOpStr:
        return 4;
    case kOpLdrb:
    case kOpStrb:
    case kOpLdrsb:
        return 1;
    default:
        return 2;
    }
}

} // namespace transfer_detail

using transfer_detail::access_width;
using transfer_detail::read_word_rotated;

// Works out the address, charges the access, then moves the data and writes the base back. Writes
// to R15 hand info to write_pc_aligned, since execute_as advances R15 itself unless
// info.pc_written is set.
template <std::uint16_t Kind = kKindAtRun, class B>
[[gnu::always_inline]] inline void exec_single_transfer(CpuState& cpu, B& bus,
                                                        const DecodedInsn& insn, StepInfo& info) {
    const TransferOperands& t = insn.transfer;
    std::uint32_t base;
    // R15 as base reads ahead of the instruction, and Thumb also aligns it to a word: at
    // 0x08000102 the base is 0x08000104.
    if (t.rn == 15)
        base = insn.thumb ? (insn.pc + 4u) & ~3u : insn.pc + 8u;
    else
        base = cpu.r[t.rn];
    std::uint32_t offset = t.imm;
    // The amount is an immediate, so 0 with LSR or ASR means 32. The carry is passed in for RRX,
    // and the shifter's carry out is dropped because a transfer leaves the flags alone.
    if (t.reg_offset)
        offset = barrel_shift(t.shift, cpu.r[t.rm], t.amount, cpu.carry() ? 1u : 0u, false).value;
    std::uint32_t moved = t.up ? base + offset : base - offset;
    // Post-indexed forms access the unmodified base; the moved address then matters only for
    // write-back.
    std::uint32_t address = t.pre ? moved : base;

    const std::uint16_t kind = kind_of<Kind>(insn);
    bool load = is_load(kind);
    // Charged before the access, so a store that changes the wait states still pays by the old
    // ones.
    if (info.timed)
        charge_access(bus, insn, info, address,
                      access_cost(bus, info, address, access_width(kind), false), load);
    if (load) {
        std::uint32_t value;
        switch (kind) {
        case kOpLdr:
            value = read_word_rotated(bus, address);
            break;
        case kOpLdrb:
            value = bus.read8(address);
            break;
        case kOpLdrh:
            value = arm_rotate_load_half(bus.read16(address & ~1u), address);
            break;
        case kOpLdrsb:
            // Widening through a signed byte copies bit 7 upwards: 0x80 becomes 0xFFFFFF80.
            value = static_cast<std::uint32_t>(
                std::int32_t{static_cast<std::int8_t>(bus.read8(address))});
            break;
        default: // kOpLdrsh: an odd address loads the byte there, sign-extended
            if (address & 1u)
                value = static_cast<std::uint32_t>(
                    std::int32_t{static_cast<std::int8_t>(bus.read8(address))});
            else
                value = static_cast<std::uint32_t>(
                    std::int32_t{static_cast<std::int16_t>(bus.read16(address))});
            break;
        }
        // When the base is also the destination, the loaded value wins and write-back is dropped.
        if (t.writeback && t.rn != insn.rd) {
            cpu.r[t.rn] = moved;
            if (t.rn == 15)
                write_pc_aligned(cpu, insn, moved, info);
        }
        if (insn.rd == 15)
            write_pc_aligned(cpu, insn, value, info);
        else
            cpu.r[insn.rd] = value;
    } else {
        // Taken before write-back, so a store of its own base register stores the old base. R15
        // reads as pc + 12 here, not the pc + 8 used for an ARM base.
        std::uint32_t value = insn.rd == 15 ? insn.pc + 12u : cpu.r[insn.rd];
        // The bus aligns the address; a narrow device still sees the lane.
        switch (kind) {
        case kOpStr:
            bus.write32(address, value);
            break;
        case kOpStrb:
            bus.write8(address, static_cast<std::uint8_t>(value));
            break;
        default:
            bus.write16(address, static_cast<std::uint16_t>(value));
            break;
        }
        if (t.writeback) {
            cpu.r[t.rn] = moved;
            if (t.rn == 15)
                write_pc_aligned(cpu, insn, moved, info);
        }
    }
}

// A Form other than AtRun is a promise made at decode: the list is not empty and no user-bank
// access is needed, and WithPc alone tells whether R15 is listed. Those tests are folded away, so
// a wrong form would move the wrong registers.
template <std::uint16_t Kind = kKindAtRun, BlockForm Form = BlockForm::AtRun, class B>
void exec_block_transfer(CpuState& cpu, B& bus, const DecodedInsn& insn, StepInfo& info) {
    const BlockOperands& b = insn.block;
    const bool load = Kind == kKindAtRun ? b.load != 0 : Kind == kOpLdm;
    std::uint32_t base = cpu.r[b.rn];
    std::uint32_t list = b.reglist;
    std::uint32_t n = static_cast<std::uint32_t>(__builtin_popcount(list));
    std::uint32_t span = 4u * n;
    // The base moves by 0x40, as if sixteen registers were listed, though one word is transferred.
    // b.reglist itself stays 0, which the load's write-back test relies on.
    if (Form == BlockForm::AtRun && list == 0) {
        span = 0x40u;
        list = 1u << 15; // an empty list moves R15 alone
        n = 1;
    }
    // Memory is walked upwards even for the decrementing forms, so first is the lowest address
    // used. With three registers and base 0x03000100, decrement-before covers 0x030000F4 to
    // 0x030000FC and decrement-after covers 0x030000F8 to 0x03000100.
    std::uint32_t final_base = b.up ? base + span : base - span;
    std::uint32_t first;
    if (b.up)
        first = b.pre ? base + 4u : base;
    else
        first = b.pre ? final_base : final_base + 4u;

    // User and system mode already run on the user registers, so the flag makes no difference
    // there.
    const bool user_bank =
        Form == BlockForm::AtRun && b.psr_user && !is_unprivileged_bank(cpu.mode);
    const bool lists_pc =
        Form == BlockForm::AtRun ? (list & (1u << 15)) != 0 : Form == BlockForm::WithPc;
    // One charge covers the whole block; without bus timing it is one cycle per word.
    if (info.timed)
        charge_access(bus, insn, info, first,
                      info.bus_timing ? bus.block_access_cycles(first, n) : n, load);
    std::uint32_t address = first;

    // The listed registers in ascending order, R15 last.
    const std::uint32_t below_pc = list & 0x7FFFu;
    if (!load) {
        // The list must not be zero here, as __builtin_ctz is undefined for 0; the empty case
        // above has already set bit 15.
        std::uint32_t lowest = static_cast<std::uint32_t>(__builtin_ctz(list));
        for (std::uint32_t rest = below_pc; rest != 0; rest &= rest - 1) {
            const std::uint32_t reg = static_cast<std::uint32_t>(__builtin_ctz(rest));
            std::uint32_t value;
            // With write-back, a listed base is stored unchanged only if it is the lowest
            // register: stmia r1!, {r1, r2} stores the old r1, while stmia r1!, {r0, r1} stores
            // the final one.
            if (reg == b.rn && b.writeback && reg != lowest)
                value = final_base;
            else if (user_bank)
                value = cpu.read_user_reg(reg);
            else
                value = cpu.r[reg];
            bus.write32(address & ~3u, value);
            address += 4;
        }
        if (lists_pc)
            bus.write32(address & ~3u, pc_store_value(insn));
        if (b.writeback)
            cpu.r[b.rn] = final_base;
    } else {
        // The same flag has two meanings for loads: with R15 listed, the registers go to the
        // current bank and the SPSR is restored; without it, they go to the user bank.
        bool exception_return = lists_pc && user_bank;
        bool to_user_bank = user_bank && !lists_pc;
        for (std::uint32_t rest = below_pc; rest != 0; rest &= rest - 1) {
            const std::uint32_t reg = static_cast<std::uint32_t>(__builtin_ctz(rest));
            std::uint32_t value = bus.read32(address & ~3u);
            if (to_user_bank)
                cpu.write_user_reg(reg, value);
            else
                cpu.r[reg] = value;
            address += 4;
        }
        const std::uint32_t pc_value = lists_pc ? bus.read32(address & ~3u) : 0;
        // Write-back lands in the mode that made the transfer, before any
        // SPSR restore; a listed base keeps its loaded value.
        if (b.writeback && !(b.reglist & (1u << b.rn)))
            cpu.r[b.rn] = final_base;
        if (exception_return) {
            // Both marks are needed for execute_as to report ExceptionReturn instead of Branch.
            cpu.return_from_exception(pc_value & ~1u);
            info.psr_restored = true;
            info.pc_written = true;
        } else if (lists_pc) {
            write_pc_aligned(cpu, insn, pc_value, info);
        }
    }
}

// Address and source are read before anything is written, so a swap may name one register as both
// source and destination: it stores the old value and receives the loaded one.
template <std::uint16_t Kind = kKindAtRun, class B>
void exec_swap(CpuState& cpu, B& bus, const DecodedInsn& insn, StepInfo& info) {
    const bool word = kind_of<Kind>(insn) == kOpSwp;
    std::uint32_t address = cpu.r[insn.rn];
    std::uint32_t source = cpu.r[insn.rm];
    const std::uint8_t width = word ? 4 : 1;
    // Charged like a load of both accesses (see op_fetch_nonsequential).
    if (info.timed)
        charge_access(bus, insn, info, address, 2 * access_cost(bus, info, address, width, false),
                      true);
    if (word) {
        std::uint32_t old = read_word_rotated(bus, address);
        bus.write32(address & ~3u, source);
        cpu.r[insn.rd] = old;
    } else {
        std::uint32_t old = bus.read8(address);
        bus.write8(address, static_cast<std::uint8_t>(source));
        cpu.r[insn.rd] = old;
    }
    if (insn.rd == 15) // unpredictable: a jump to the loaded value
        write_pc_aligned(cpu, insn, cpu.r[15], info);
}

} // namespace armv4t::interp

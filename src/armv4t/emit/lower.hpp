// Lowering of one guest instruction to C lines of the translated form:
// prologue (R15, yield check, trace), cycle temporary, condition block, the
// body chosen by op kind, epilogue (next R15, tick). The body lowerings write
// to a stream with the indent they are given and answer false when the kind
// is not theirs.
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/emit/lowering_context.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace armv4t {

// unimplemented (may be null) is set when the instruction had to be lowered
// as a call to runtime_unimplemented_op.
std::string lower_instruction(const DecodedInsn& insn, const LoweringContext& ctx,
                              bool* unimplemented);

// Fast runs: straight lines of instructions that touch nothing but registers
// and flags, run behind one guard (nothing to check, budget above the run's
// worst case) with one charge. A member of a run, its body without the frame
// (it adds its cycles to the run's _fcyc), and an upper bound of its cycles.
bool fast_run_member(const DecodedInsn& insn, const LoweringContext& ctx);
// Members that end a run: a branch, call, return or exchange (a conditional
// branch, but for a loop's back edge, only on its taken path: the run goes on
// after it). One that leaves
// the function writes the flags back and charges the run before it goes,
// then does what its slow form does after its charge; a call's return goes
// on at the next instruction's label. (ctx.bl_prefix_target: the BL prefix
// before a BL suffix in the same run.)
bool fast_run_branch(const DecodedInsn& insn, const LoweringContext& ctx);
// Members that may go out of line (memory accesses); the run goes on after
// one only while its guard holds for the rest (rest_bound), else at the
// next instruction's label.
bool fast_run_out_of_line(const DecodedInsn& insn);
std::string lower_fast_body(const DecodedInsn& insn, const LoweringContext& ctx,
                            const std::string& rest_bound);
// A branch's refill where its target is known at lowering time; an exchange's
// is not in the bound (its exit checks the budget as the slow form's charge).
std::string fast_cycle_bound(const DecodedInsn& insn, const LoweringContext& ctx);
// Flag bits (N 8, Z 4, C 2, V 1) of a fast run's member: those it may read,
// may change, and sets whatever they held; and whether the run may be left
// after it (every flag then counts).
struct FlagUse {
    unsigned reads = 0;
    unsigned changes = 0;
    unsigned sets = 0;
    bool exit = false;
};
FlagUse fast_flag_use(const DecodedInsn& insn);

struct LoweredBlock {
    std::string code;
    bool has_unimplemented = false;
    std::uint64_t count = 0;
};

LoweredBlock lower_block(const std::vector<DecodedInsn>& insns, const LoweringContext& ctx);

// Kinds 23-30. In a fast run the access first tests whether it stays in
// plain RAM; when not, kFastOutOfLine charges the run so far and marks the
// member, which then takes the bus functions and ends with a full charge.
bool lower_single_transfer(std::ostream& out, const DecodedInsn& insn, const char* indent,
                           bool fast = false);
inline constexpr const char* kFastOutOfLine =
    "    _ool = 1u; runtime_fast_run_charge(_fcyc); _fcyc = 0u;\n"
    "    g_cpu.cpsr = arm_rule_local_pack(g_cpu.cpsr, 0xF0000000u, _fn, _fz, _fc, _fv);\n";
// A fast run's flags live in the locals _fn, _fz, _fc, _fv (flag_rules.h)
// and reach the CPSR at its exits: their declaration from the CPSR, their
// reload, and the CPSR write of the flags in mask (N 8, Z 4, C 2, V 1).
std::string fast_flags_declare();
std::string fast_flags_reload(const char* indent);
std::string fast_flags_store(unsigned mask, const char* indent);
// The label inside a fast run headed at head, after its guard: a back edge
// of the run's own loop goes there.
std::string fast_loop_label(std::uint32_t head);
// A fast run's copy of a wait-table entry (table n16, s16, n32 or s32), which
// the run loads at its head: _wn16_8 and the like; _wpf is the prefetch flag.
std::string fast_wait(const char* table, std::uint32_t region);
// The cycles of an access that runtime_ram_fast_at placed in work RAM (at:
// its place), and its prefetch line (empty outside cartridge code), on the
// run's copies.
std::string fast_ram_cycles(const std::string& at, unsigned width, bool sequential);
std::string fast_ram_prefetch_line(const DecodedInsn& insn, const std::string& cycles,
                                   const char* indent);
// The stem of a fast run's per-site prefetch memo (RUNTIME_PREFETCH_RAM_MEMO
// in ram_view.h): the run declares its four locals and clears it at each
// reload of its wait copies.
inline constexpr const char* kFastPrefetchMemo = "_pm_";
// The exec context of a fast run's inline load (the whole of it while _wctx
// is clear: the run's head, after an access out of line); the declaration of
// the local at holding the place (runtime_ram_at) of the width bytes at
// address, and the test of an inline access there on the run's copy
// _wram_ok of runtime_ram_run_ok.
std::string fast_ram_context_line(const DecodedInsn& insn, const char* indent);
std::string fast_ram_at(const std::string& at, const std::string& address, unsigned width,
                        const char* indent);
std::string fast_ram_test(const std::string& at, unsigned width, bool load);
// The address of a word literal load from the cartridge that a fast run holds
// (copied from the image while runtime_rom_run_ok, copy _wrom_ok, holds); 0
// for every other instruction.
std::uint32_t fast_rom_literal(const DecodedInsn& insn);
// A fast run's text (after its guard) with R0-R15 in C locals: declared and
// loaded by `declarations`; the locals the run writes stored to g_cpu before
// every way out of the run and every call out of line, all it names loaded
// again after such a call. A goto keep_label (the run's own loop, inside the
// guard) keeps them. False when the text reaches the registers otherwise (the
// caller keeps it as it is).
struct FastRegisters {
    std::string declarations;
    std::string body;
};
bool localize_fast_registers(const std::string& text, const std::string& keep_label,
                             FastRegisters& out);
// Kinds 33, 34.
bool lower_swap(std::ostream& out, const DecodedInsn& insn, const char* indent);
// The cycle lines of a swap's read and write at address (width 1 or 4).
void swap_cycle_lines(std::ostream& out, const DecodedInsn& insn, const std::string& address,
                      unsigned width, const char* indent);
// Kinds 35-40; fast: in a fast run (flags in its locals).
bool lower_multiply(std::ostream& out, const DecodedInsn& insn, const char* indent,
                    bool fast = false);
// The most cycles the multiplier of a multiply kind adds.
std::uint32_t multiply_cycles_max(std::uint16_t op);

// The second operand of data processing: setup lines (may be empty), the
// operand's C expression and its shifter carry-out expression.
struct ShifterText {
    std::string setup;
    std::string value;
    std::string carry;
};
ShifterText lower_shifter(const DecodedInsn& insn, const LoweringContext& ctx, const char* indent);
// Kinds 1-16.
bool lower_data_processing(std::ostream& out, const DecodedInsn& insn, const LoweringContext& ctx,
                           const char* indent);
// Kinds 17-19, 21, 22.
bool lower_branch(std::ostream& out, const DecodedInsn& insn, const LoweringContext& ctx,
                  const char* indent);
// A branch to an address known at lowering time, with link when is_call.
std::string lower_direct_branch(std::uint32_t target, std::uint32_t pc, bool is_call,
                                std::uint32_t return_pc, bool thumb, const LoweringContext& ctx,
                                const char* indent);
// Kinds 31, 32; fast as for single transfers, over the whole range.
bool lower_block_transfer(std::ostream& out, const DecodedInsn& insn, const char* indent,
                          bool fast = false);
// The refill expression of a branch to target known at lowering time; "" for none.
std::string direct_refill(std::uint32_t target, bool thumb);
// Before a dispatch of target in the given state (ahead-of-time form only): a
// guarded tail call of its known function by name; "" when there is none.
std::string direct_entry_text(std::uint32_t target, bool thumb, const LoweringContext& ctx,
                              const char* indent);
// Whether a branch at pc to target stays in the function as a goto.
bool local_branch(const LoweringContext& ctx, std::uint32_t pc, std::uint32_t target);

} // namespace armv4t

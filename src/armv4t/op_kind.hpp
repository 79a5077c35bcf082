// Operation kinds of DecodedInsn::op and the per-kind rules that the
// interpreter, the emitter and the runtime share: names, base cycles, fetch
// order after the instruction, multiply timing, condition names.
#pragma once

#include <cstdint>

namespace armv4t {

enum OpKind : std::uint16_t {
    kOpUnd = 0,
    // Data processing: the ARM 4-bit opcode plus 1.
    kOpAnd = 1,
    kOpEor = 2,
    kOpSub = 3,
    kOpRsb = 4,
    kOpAdd = 5,
    kOpAdc = 6,
    kOpSbc = 7,
    kOpRsc = 8,
    kOpTst = 9,
    kOpTeq = 10,
    kOpCmp = 11,
    kOpCmn = 12,
    kOpOrr = 13,
    kOpMov = 14,
    kOpBic = 15,
    kOpMvn = 16,
    kOpB = 17,
    kOpBl = 18,
    kOpBx = 19,
    kOpBlx = 20, // no decoder produces it
    kOpBlHi = 21,
    kOpBlLo = 22,
    kOpLdr = 23,
    kOpStr = 24,
    kOpLdrb = 25,
    kOpStrb = 26,
    kOpLdrh = 27,
    kOpStrh = 28,
    kOpLdrsb = 29,
    kOpLdrsh = 30,
    kOpLdm = 31,
    kOpStm = 32,
    kOpSwp = 33,
    kOpSwpb = 34,
    kOpMul = 35,
    kOpMla = 36,
    kOpUmull = 37,
    kOpUmlal = 38,
    kOpSmull = 39,
    kOpSmlal = 40,
    kOpSwi = 41,
    kOpMrs = 42,
    kOpMsr = 43,
    kOpKindCount = 44,
};

// The kinds of each class as case labels, for a dispatch that keeps one jump
// table over every kind; the predicates below are made of the same lists.
// Branches leave out blx, which no decoder produces.
#define HALVANE_BRANCH_KIND_CASES                                                                  \
    case kOpB:                                                                                     \
    case kOpBl:                                                                                    \
    case kOpBx:                                                                                    \
    case kOpBlHi:                                                                                  \
    case kOpBlLo
#define HALVANE_SINGLE_TRANSFER_KIND_CASES                                                         \
    case kOpLdr:                                                                                   \
    case kOpStr:                                                                                   \
    case kOpLdrb:                                                                                  \
    case kOpStrb:                                                                                  \
    case kOpLdrh:                                                                                  \
    case kOpStrh:                                                                                  \
    case kOpLdrsb:                                                                                 \
    case kOpLdrsh
#define HALVANE_BLOCK_TRANSFER_KIND_CASES                                                          \
    case kOpLdm:                                                                                   \
    case kOpStm
#define HALVANE_SWAP_KIND_CASES                                                                    \
    case kOpSwp:                                                                                   \
    case kOpSwpb
#define HALVANE_MULTIPLY_KIND_CASES                                                                \
    case kOpMul:                                                                                   \
    case kOpMla:                                                                                   \
    case kOpUmull:                                                                                 \
    case kOpUmlal:                                                                                 \
    case kOpSmull:                                                                                 \
    case kOpSmlal

// A predicate true for the kinds of one class's case labels.
#define HALVANE_KIND_CLASS_PREDICATE(name, cases)                                                  \
    constexpr bool name(std::uint16_t kind) {                                                      \
        switch (kind) {                                                                            \
        cases:                                                                                     \
            return true;                                                                           \
        default:                                                                                   \
            return false;                                                                          \
        }                                                                                          \
    }

// and ... mvn: the ARM 4-bit opcodes.
constexpr bool is_data_processing(std::uint16_t kind) {
    return kind >= kOpAnd && kind <= kOpMvn;
}

// tst, teq, cmp, cmn: data processing that writes only flags.
constexpr bool is_compare(std::uint16_t kind) {
    return kind >= kOpTst && kind <= kOpCmn;
}

// Data processing whose carry comes from the shifter and V stays.
constexpr bool is_logical(std::uint16_t kind) {
    switch (kind) {
    case kOpAnd:
    case kOpEor:
    case kOpTst:
    case kOpTeq:
    case kOpOrr:
    case kOpMov:
    case kOpBic:
    case kOpMvn:
        return true;
    default:
        return false;
    }
}

HALVANE_KIND_CLASS_PREDICATE(is_branch_kind, HALVANE_BRANCH_KIND_CASES)

// Word, byte and halfword loads and stores, signed loads included.
HALVANE_KIND_CLASS_PREDICATE(is_single_transfer, HALVANE_SINGLE_TRANSFER_KIND_CASES)

// The single transfers that load.
constexpr bool is_load(std::uint16_t kind) {
    return kind == kOpLdr || kind == kOpLdrb || kind == kOpLdrh || kind == kOpLdrsb ||
           kind == kOpLdrsh;
}

// The single transfers that store.
constexpr bool is_store(std::uint16_t kind) {
    return kind == kOpStr || kind == kOpStrb || kind == kOpStrh;
}

HALVANE_KIND_CLASS_PREDICATE(is_block_transfer, HALVANE_BLOCK_TRANSFER_KIND_CASES)

HALVANE_KIND_CLASS_PREDICATE(is_swap, HALVANE_SWAP_KIND_CASES)

// 32- and 64-bit multiplies.
HALVANE_KIND_CLASS_PREDICATE(is_multiply, HALVANE_MULTIPLY_KIND_CASES)

// umull, umlal, smull, smlal: a 64-bit result in Rd:Rn.
constexpr bool is_long_multiply(std::uint16_t kind) {
    return kind >= kOpUmull && kind <= kOpSmlal;
}

// The kind's mnemonic; "?" above kOpMsr.
constexpr const char* op_kind_name(std::uint16_t kind) {
    constexpr const char* names[kOpKindCount] = {
        "UND",   "and",  "eor", "sub",  "rsb",   "add",   "adc",   "sbc",   "rsc",   "tst", "teq",
        "cmp",   "cmn",  "orr", "mov",  "bic",   "mvn",   "b",     "bl",    "bx",    "blx", "bl.hi",
        "bl.lo", "ldr",  "str", "ldrb", "strb",  "ldrh",  "strh",  "ldrsb", "ldrsh", "ldm", "stm",
        "swp",   "swpb", "mul", "mla",  "umull", "umlal", "smull", "smlal", "swi",   "mrs", "msr"};
    return kind < kOpKindCount ? names[kind] : "?";
}

// Condition suffix: "" for always, "nv" for never, "??" above 15.
constexpr const char* cond_name(std::uint8_t cond) {
    constexpr const char* names[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                       "hi", "ls", "ge", "lt", "gt", "le", "",   "nv"};
    return cond < 16 ? names[cond] : "??";
}

// Cycles before the interpreter's and emitter's own extras (register shift,
// write to R15, wait states).
constexpr std::uint32_t op_base_cycles(std::uint16_t kind) {
    switch (kind) {
    case kOpB:
    case kOpBl:
    case kOpBx:
    case kOpBlx:
    case kOpBlLo:
    case kOpSwi:
        return 3;
    case kOpLdr:
    case kOpLdrb:
    case kOpLdrh:
    case kOpLdrsb:
    case kOpLdrsh:
    case kOpLdm:
    case kOpSwp:
    case kOpSwpb:
        return 2;
    default:
        return 1;
    }
}

// True when the fetch after the instruction is charged as non-sequential:
// transfers (single, halfword, block, swaps) and multiplies. A swap is charged
// like a load of its two accesses: with a sequential fetch, the prefetch
// correction would take back a non-sequential fetch it never paid.
constexpr bool op_fetch_nonsequential(std::uint16_t kind) {
    return kind >= kOpLdr && kind <= kOpSmlal;
}

// base + m, m (1-4) from how many leading bytes of the multiplier value are
// all zero (or, signed, all zero or all one).
constexpr std::uint32_t multiply_cycles(std::uint32_t rs_value, bool is_signed,
                                        std::uint32_t base) {
    auto all_same = [&](int from_bit) {
        std::uint32_t top = rs_value >> from_bit;
        std::uint32_t ones = 0xFFFFFFFFu >> from_bit;
        return top == 0 || (is_signed && top == ones);
    };
    if (all_same(8))
        return base + 1;
    if (all_same(16))
        return base + 2;
    if (all_same(24))
        return base + 3;
    return base + 4;
}

} // namespace armv4t

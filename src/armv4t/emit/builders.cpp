/*
 * Builds the small pieces of C text that the lowering code joins into generated functions.
 * Temporaries are named from the guest address alone, so lines built by separate calls for one
 * instruction meet in the same cycle counter, which the generated code must declare before they
 * add to it. Wait costs that can change at run time stay as reads of g_runtime_waits; the others
 * become constants.
 */
#include "armv4t/emit/builders.hpp"

#include <cstdio>

namespace armv4t {

std::string hex_literal(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08Xu", value);
    return buf;
}

std::string temp_stem(std::uint32_t pc) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "_%08X", pc);
    return buf;
}

std::string cycle_temp_name(std::uint32_t pc) {
    return "_cyc" + temp_stem(pc);
}

const char* shift_rule_name(std::uint8_t shift) {
    constexpr const char* names[5] = {"ARM_SHIFT_LSL", "ARM_SHIFT_LSR", "ARM_SHIFT_ASR",
                                      "ARM_SHIFT_ROR", "ARM_SHIFT_RRX"};
    return names[shift < kShiftRrx ? shift : std::uint8_t{kShiftRrx}];
}

// R15 reads become a constant, the instruction's address plus 8 in ARM or 4 in Thumb, so the
// generated code need not keep g_cpu.R[15] current for them. ARM code at 0x08000000 reads
// 0x08000008u.
std::string reg_expr(std::uint8_t reg, std::uint32_t pc, bool thumb) {
    if (reg == 15)
        return hex_literal(pc + (thumb ? 4u : 8u));
    char buf[16];
    std::snprintf(buf, sizeof buf, "g_cpu.R[%u]", unsigned{reg});
    return buf;
}

std::string fetch_wait_term(std::uint32_t address, bool halfword_fetch, bool sequential) {
    if (address > 0x0FFFFFFFu)
        return "0u";
    const std::uint32_t region = address >> 24;
    // direct_refill repeats this region test, so the two must change together. A sequential ARM
    // fetch at 0x08000100 gives "(uint32_t)g_runtime_waits.s32[8]".
    if (region == 2 || (region >= 8 && region <= 14)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "(uint32_t)g_runtime_waits.%c%s[%u]", sequential ? 's' : 'n',
                      halfword_fetch ? "16" : "32", region);
        return buf;
    }
    if (halfword_fetch)
        return "0u";
    return (region == 5 || region == 6) ? "1u" : "0u";
}

namespace {

// A term of the form "<digits>u", as fetch_wait_term writes constants.
bool numeric_term(const std::string& w, std::uint32_t& value) {
    if (w.size() < 2 || w.back() != 'u')
        return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9')
            return false;
        v = v * 10 + static_cast<std::uint32_t>(w[i] - '0');
    }
    // Written only on success; a rejected term leaves the caller's value as it was.
    value = v;
    return true;
}

} // namespace

std::string cycle_expr(std::uint32_t base, std::uint32_t pc, bool thumb, bool sequential) {
    const std::string w = fetch_wait_term(pc, thumb, sequential);
    std::uint32_t n = 0;
    // Constant waits fold into the base: base 1 for ARM code in region 6 gives "2u". Otherwise the
    // result is an unparenthesised sum, which a caller must wrap before multiplying.
    if (numeric_term(w, n))
        return std::to_string(base + n) + "u";
    return std::to_string(base) + "u + " + w;
}

std::string refill_line(std::uint32_t pc, const std::string& target, const std::string& state,
                        const char* indent) {
    return std::string(indent) + cycle_temp_name(pc) + " += runtime_refill_cycles(" + target +
           ", " + state + ");\n";
}

std::string prefetch_line(const DecodedInsn& insn, const std::string& cycles,
                          const std::string& address, const char* indent) {
    const std::uint32_t region = insn.pc >> 24;
    // The instruction's own region decides, not the data address. Elsewhere the result is empty,
    // so callers can stream it unconditionally.
    if (region < 8 || region > 13)
        return {};
    return std::string(indent) + cycle_temp_name(insn.pc) + " += runtime_prefetch_adjust(" +
           cycles + ", " + address + ", " + hex_literal(insn.pc) + ", " +
           (insn.thumb ? "1u" : "0u") + ");\n";
}

} // namespace armv4t

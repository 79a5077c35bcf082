/*
 * Classifies the instruction at R15 by reading it straight from the memory arrays, decoding it and
 * sorting it by operation. Data processing, multiplies and plain branches pass at once, while
 * loads and stores must also have an address, worked out from the current registers, that falls in
 * an accepted range. An instruction that can't be fetched or decoded gets false. Decodes are
 * cached by instruction bits alone, so the real pc is passed separately wherever R15 may be an
 * operand.
 */
#include "armv4t/bridge/insn_probe.hpp"

#include <memory>
#include <optional>
#include <unordered_map>

#include "armv4t/arm_decoder.hpp"
#include "armv4t/decoded_insn.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "gba/bus/bus.hpp"

namespace {

constexpr std::size_t kArmCacheLimit = 16384;

std::unordered_map<std::uint32_t, armv4t::DecodedInsn>& arm_cache() {
    static std::unordered_map<std::uint32_t, armv4t::DecodedInsn> cache;
    return cache;
}

// Decoded as if at address 0, so one entry serves every address holding the same word. The
// reference lasts only until a later miss clears the map, which happens once it holds 16385
// entries.
const armv4t::DecodedInsn& decode_arm_cached(std::uint32_t word) {
    auto& cache = arm_cache();
    auto it = cache.find(word);
    if (it != cache.end())
        return it->second;
    if (cache.size() > kArmCacheLimit)
        cache.clear();
    return cache.emplace(word, armv4t::decode_arm(word, 0)).first->second;
}

// One slot per possible halfword, filled on first use and never dropped, so these references stay
// valid.
const armv4t::DecodedInsn& decode_thumb_cached(std::uint16_t half) {
    static std::unique_ptr<std::unique_ptr<armv4t::DecodedInsn>[]> table(
        new std::unique_ptr<armv4t::DecodedInsn>[65536]);
    std::unique_ptr<armv4t::DecodedInsn>& slot = table[half];
    if (!slot)
        slot = std::make_unique<armv4t::DecodedInsn>(armv4t::decode_thumb(half, 0));
    return *slot;
}

std::uint32_t little_endian(const std::uint8_t* p, std::uint32_t d) {
    std::uint32_t v = 0;
    for (std::uint32_t i = d; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

// The instruction word without touching the bus's access paths.
std::optional<std::uint32_t> fetch(const gba::GbaBus& bus, std::uint32_t pc, std::uint32_t d) {
    // The mask test needs d to be a power of two; alignment also keeps the masked reads below from
    // running past a mirror's end.
    if ((pc & (d - 1)) != 0)
        return std::nullopt;
    if (pc <= 0x3FFF) {
        if (pc + d > 0x4000 || bus.bios == nullptr || !bus.bios->loaded)
            return std::nullopt;
        return little_endian(bus.bios->data + pc, d);
    }
    switch (pc >> 24) {
    case 0x02:
        return little_endian(bus.ewram + (pc & 0x3FFFF), d);
    case 0x03:
        return little_endian(bus.iwram + (pc & 0x7FFF), d);
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D: {
        // The three 32 MB cartridge windows share one offset: 0x08000000, 0x0A000000 and
        // 0x0C000000 all give 0.
        const std::uint32_t offset = pc & 0x1FFFFFF;
        if (bus.rom == nullptr || offset + d > bus.rom_size)
            return std::nullopt;
        return little_endian(bus.rom + offset, d);
    }
    default:
        return std::nullopt;
    }
}

// R[reg] as an operand: R15 reads as the instruction address plus the pipeline.
std::uint32_t operand(const GbaCpuState& cpu, std::uint8_t reg, std::uint32_t pc, bool thumb) {
    if (reg != 15)
        return cpu.R[reg];
    // Thumb rounds down to a word: pc 0x08000102 gives 0x08000104.
    return thumb ? (pc + 4) & ~3u : pc + 8;
}

bool within(std::uint32_t w, std::uint32_t v, std::uint32_t above, std::uint32_t at_most) {
    return w > above && v <= at_most;
}

bool single_transfer_safe(const armv4t::DecodedInsn& insn, const GbaCpuState& cpu, std::uint32_t pc,
                          bool thumb) {
    const armv4t::TransferOperands& t = insn.transfer;
    const std::uint32_t base = operand(cpu, t.rn, pc, thumb);
    std::uint32_t offset = t.imm;
    if (t.reg_offset != 0) {
        if (t.shift != armv4t::kShiftLsl || t.by_reg != 0 || t.amount > 4)
            return false;
        offset = operand(cpu, t.rm, pc, thumb) << t.amount;
    }
    // Post-indexed transfers access the unmodified base, so the offset counts only when pre is
    // set.
    std::uint32_t address = base;
    if (t.pre != 0)
        address = t.up != 0 ? base + offset : base - offset;
    // Widened to the whole aligned word, so one test covers byte, halfword and word accesses. The
    // ranges leave out 0x04000000-0x04FFFFFF, the I/O region.
    const std::uint32_t w = address & ~3u, v = address | 3u;
    if (within(w, v, 0x01FFFFFF, 0x03FFFFFF) || within(w, v, 0x04FFFFFF, 0x07FFFFFF))
        return true;
    const bool store =
        insn.op == armv4t::kOpStr || insn.op == armv4t::kOpStrb || insn.op == armv4t::kOpStrh;
    return !store && within(w, v, 0x080000FF, 0x09FFFFFF);
}

bool block_transfer_safe(const armv4t::DecodedInsn& insn, const GbaCpuState& cpu, std::uint32_t pc,
                         bool thumb) {
    const std::uint32_t base = operand(cpu, insn.block.rn, pc, thumb);
    // Sixteen registers take 64 bytes, so the range spans 64 either side of the base for every
    // addressing mode. This guard stops lo wrapping, and the 64-bit hi can't wrap. Base 0x03FFFFE0
    // gives hi 0x04000020 and is refused.
    if (base < 64)
        return false;
    const std::uint64_t lo = base - 64u, hi = std::uint64_t{base} + 64u;
    auto inside = [&](std::uint64_t from, std::uint64_t to) { return lo >= from && hi <= to; };
    if (inside(0x02000000, 0x03FFFFFF) || inside(0x05000000, 0x07FFFFFF))
        return true;
    return insn.op == armv4t::kOpLdm && inside(0x08000100, 0x09FFFFFF);
}

} // namespace

bool runtime_insn_yield_safe(gba::GbaBus& bus, const GbaCpuState& cpu) {
    const std::uint32_t pc = cpu.R[15];
    const bool thumb = (cpu.cpsr & CPSR_T_BIT) != 0;
    const std::optional<std::uint32_t> word = fetch(bus, pc, thumb ? 2u : 4u);
    if (!word)
        return false;
    // Thumb encodings below 0x4800 access no memory, so they skip the decoder; PC-relative loads
    // start at 0x4800.
    if (thumb && *word < 0x4800)
        return true;
    const armv4t::DecodedInsn& insn =
        thumb ? decode_thumb_cached(static_cast<std::uint16_t>(*word)) : decode_arm_cached(*word);
    if (insn.undefined != 0 || insn.op == armv4t::kOpUnd || insn.op >= armv4t::kOpKindCount)
        return false;
    const std::uint16_t op = insn.op;
    // The range tests here and below rely on the order of the op kinds, so a kind inserted inside
    // a range is accepted with it.
    if ((op >= armv4t::kOpAnd && op <= armv4t::kOpMvn) || op == armv4t::kOpB ||
        op == armv4t::kOpBl || op == armv4t::kOpBlHi || op == armv4t::kOpBlLo ||
        (op >= armv4t::kOpMul && op <= armv4t::kOpSmlal) || op == armv4t::kOpMrs ||
        op == armv4t::kOpMsr)
        return true;
    if (op >= armv4t::kOpLdr && op <= armv4t::kOpLdrsh)
        return single_transfer_safe(insn, cpu, pc, thumb);
    if (op == armv4t::kOpLdm || op == armv4t::kOpStm)
        return block_transfer_safe(insn, cpu, pc, thumb);
    return false; // bx, blx, swp, swpb, swi
}

std::uint32_t halvane::bridge::insn_probe_arm_cache_size() {
    return static_cast<std::uint32_t>(arm_cache().size());
}

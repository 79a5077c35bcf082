// Single data transfers (word, byte, halfword, signed) and swaps. The text
// carries the ARMv4T rules (the shift and rotation by calls into
// cpu_rules.h): rotated unaligned word and halfword loads, a
// signed halfword from an odd address loading a signed byte, a load keeping
// its value over a writeback into the same register, a stored R15 reading as
// pc + 12, and a load into R15 ending in a jump.
#include "armv4t/emit/builders.hpp"
#include "armv4t/emit/kinds.hpp"
#include "armv4t/emit/lower.hpp"

namespace armv4t {
namespace {

unsigned access_width(std::uint16_t op) {
    switch (op) {
    case kOpLdr:
    case kOpStr:
        return 4;
    case kOpLdrh:
    case kOpStrh:
    case kOpLdrsh:
        return 2;
    default:
        return 1;
    }
}

// OFF = the register offset MORM after its shift.
void write_shifted_offset(std::ostream& out, const TransferOperands& t, const std::string& off,
                          const std::string& morm, const char* ind) {
    out << ind << off << " = arm_barrel_shift(" << shift_rule_name(t.shift) << ", " << morm << ", "
        << unsigned{t.amount} << "u, cpsr_c(), 0u).value;\n";
}

// Through the bus functions, or (at: the place runtime_ram_at found for the
// access's aligned address) a fast run's load known to stay in RAM.
void write_read(std::ostream& out, std::uint16_t op, const std::string& ea, const std::string& v,
                const char* ind, const std::string& at) {
    const bool ram = !at.empty();
    const char* rd = ram ? "runtime_ram_at_u" : "bus_read_u";
    const std::string word = ram ? at : ea + " & ~3u", half = ram ? at : ea + " & ~1u",
                      byte = ram ? at : ea, odd = ram ? at + " + 1u" : ea;
    switch (op) {
    case kOpLdr:
        out << ind << v << " = arm_rotate_load_word(" << rd << "32(" << word << "), " << ea
            << ");\n";
        break;
    case kOpLdrb:
        out << ind << v << " = " << rd << "8(" << byte << ");\n";
        break;
    case kOpLdrh:
        out << ind << v << " = arm_rotate_load_half(" << rd << "16(" << half << "), " << ea
            << ");\n";
        break;
    case kOpLdrsb:
        out << ind << v << " = (uint32_t)(int32_t)(int8_t)" << rd << "8(" << byte << ");\n";
        break;
    default: // ldrsh: the place is the aligned halfword's
        out << ind << "if (" << ea << " & 1u) " << v << " = (uint32_t)(int32_t)(int8_t)" << rd
            << "8(" << odd << ");\n";
        out << ind << "else " << v << " = (uint32_t)(int32_t)(int16_t)" << rd << "16("
            << (ram ? at : ea) << ");\n";
        break;
    }
}

// The trace names the aligned address; the bus gets the instruction's own,
// which it aligns, so that the 8-bit save bus can pick the addressed lane.
// direct: the stem of a fast run's store that runtime_ram_fast_at or
// runtime_video_fast_in allowed, straight to the memory at where (null: the
// bus function at ea); the run's guard found the trace off, and nothing
// inline turns it on.
void write_store(std::ostream& out, const DecodedInsn& insn, const std::string& ea, const char* ind,
                 const char* direct, const std::string& where) {
    const bool ram = direct != nullptr;
    const std::string val =
        insn.rd == 15 ? hex_literal(insn.pc + 12) : "g_cpu.R[" + std::to_string(insn.rd) + "]";
    const std::string trace = ram ? std::string()
                                  : std::string(ind) +
                                        "if (runtime_trace_enabled()) runtime_trace_event("
                                        "RUNTIME_TRACE_MEM_WRITE, " +
                                        hex_literal(insn.pc) + ", ";
    const char* wr = ram ? direct : "bus_write_u";
    const std::string& to = ram ? where : ea;
    switch (insn.op) {
    case kOpStrb:
        if (!ram)
            out << trace << ea << ", (uint32_t)(" << val << " & 0xFFu), 1u);\n";
        out << ind << wr << "8(" << to << ", (uint8_t)(" << val << " & 0xFFu));\n";
        break;
    case kOpStrh:
        if (!ram)
            out << trace << ea << " & ~1u, (uint32_t)(" << val << " & 0xFFFFu), 2u);\n";
        out << ind << wr << "16(" << to << ", (uint16_t)(" << val << " & 0xFFFFu));\n";
        break;
    default: // str
        if (!ram)
            out << trace << ea << " & ~3u, " << val << ", 4u);\n";
        out << ind << wr << "32(" << to << ", " << val << ");\n";
        break;
    }
}

} // namespace

std::string fast_wait(const char* table, std::uint32_t region) {
    return std::string("_w") + table + "_" + std::to_string(region);
}

std::string fast_ram_cycles(const std::string& at, unsigned width, bool sequential) {
    const char* t = width == 4 ? (sequential ? "s32" : "n32") : (sequential ? "s16" : "n16");
    return "runtime_ram_at_wait(" + at + ", " + fast_wait(t, 2) + ", " + fast_wait(t, 3) + ") + 1u";
}

namespace {

// The cycles of a store to palette, VRAM or OAM from the run's copies.
std::string fast_video_cycles(const std::string& address, unsigned width) {
    const char* t = width == 4 ? "n32" : "n16";
    return "runtime_video_cycles_of(" + address + ", " + fast_wait(t, 5) + ", " + fast_wait(t, 6) +
           ", " + fast_wait(t, 7) + ")";
}

} // namespace

std::string fast_ram_prefetch_line(const DecodedInsn& insn, const std::string& cycles,
                                   const char* indent) {
    const std::uint32_t region = insn.pc >> 24;
    if (region < 8 || region > 13)
        return {};
    return std::string(indent) + "RUNTIME_PREFETCH_RAM_MEMO(" + cycle_temp_name(insn.pc) + ", " +
           cycles + ", " + hex_literal(insn.pc) + ", " + (insn.thumb ? "1u" : "0u") + ", _wpf, " +
           fast_wait("s16", region) + ", " + fast_wait("n16", region) + ", " + kFastPrefetchMemo +
           temp_stem(insn.pc).substr(1) + ");\n";
}

std::string fast_ram_context_line(const DecodedInsn& insn, const char* indent) {
    return std::string(indent) + "runtime_ram_run_context(" + hex_literal(insn.pc) +
           ", _wctx == 0u);\n" + indent + "_wctx = 1u;\n";
}

std::string fast_ram_at(const std::string& at, const std::string& address, unsigned width,
                        const char* indent) {
    return std::string(indent) + "uint32_t " + at + " = runtime_ram_at(" + address + ", " +
           std::to_string(width) + "u);\n";
}

std::string fast_ram_test(const std::string& at, unsigned width, bool load) {
    return "runtime_ram_fast_at(" + at + ", " + std::to_string(width) + "u, " +
           (load ? "1u" : "0u") + ", _wram_ok)";
}

std::uint32_t fast_rom_literal(const DecodedInsn& insn) {
    const TransferOperands& t = insn.transfer;
    const std::uint32_t region = insn.pc >> 24;
    if (insn.op != kOpLdr || t.rn != 15 || t.reg_offset || !t.pre || t.writeback || insn.rd == 15 ||
        region < 8 || region > 12)
        return 0;
    const std::uint32_t base = insn.thumb ? (insn.pc + 4u) & ~3u : insn.pc + 8u;
    const std::uint32_t ea = t.up ? base + t.imm : base - t.imm;
    const std::uint32_t word = ea & ~3u;
    // The bus's plain read covers the cartridge regions but the port's registers.
    if ((word >> 24) < 8 || (word >> 24) > 12 || (word & 0x1FFFFFFu) - 0xC0u < 0x10u)
        return 0;
    return ea;
}

bool lower_single_transfer(std::ostream& out, const DecodedInsn& insn, const char* ind, bool fast) {
    const TransferOperands& t = insn.transfer;
    const bool thumb = insn.thumb != 0;
    const std::string s = temp_stem(insn.pc);
    const std::string base = "_base" + s, off = "_off" + s, morm = "_morm" + s, ea = "_ea" + s,
                      post = "_post" + s, mc = "_mc" + s, v = "_v" + s, at = "_at" + s;
    const std::string cyc = cycle_temp_name(insn.pc);
    const unsigned n = t.rn, d = insn.rd;
    const bool load = is_load(insn.op);

    out << ind << "uint32_t " << base << " = " << reg_expr(t.rn, insn.pc, thumb)
        << (thumb && n == 15 ? " & ~3u" : "") << ";\n";
    out << ind << "uint32_t " << off << ";\n";
    if (t.reg_offset) {
        out << ind << "uint32_t " << morm << " = " << reg_expr(t.rm, insn.pc, thumb) << ";\n";
        write_shifted_offset(out, t, off, morm, ind);
    } else {
        out << ind << off << " = " << hex_literal(t.imm) << ";\n";
    }
    const std::string sum = base + (t.up ? " + " : " - ") + off;
    out << ind << "uint32_t " << ea << " = " << (t.pre ? sum : base) << ";\n";
    out << ind << "uint32_t " << post << " = " << sum << ";\n";
    // After the address: the cycles, the prefetch model, the access and the
    // writeback, through the bus functions or (ram) straight to RAM or
    // (video, a store) to palette, VRAM or OAM.
    const auto access = [&](const char* in, bool ram, bool video = false) {
        if (video)
            out << in << "uint32_t " << mc << " = " << fast_video_cycles(ea, access_width(insn.op))
                << ";\n";
        else if (ram)
            out << in << "uint32_t " << mc << " = "
                << fast_ram_cycles(at, access_width(insn.op), false) << ";\n";
        else
            out << in << "uint32_t " << mc << " = runtime_mem_cycles(" << ea << ", "
                << access_width(insn.op) << "u, 0u);\n";
        out << in << cyc << " += " << mc << ";\n";
        ram = ram || video;
        out << (ram ? fast_ram_prefetch_line(insn, load ? mc + " + 1u" : mc, in)
                    : prefetch_line(insn, load ? mc + " + 1u" : mc, ea, in));
        const std::string& written_back = t.pre ? ea : post;
        const bool writes_back = t.writeback || !t.pre;
        if (load) {
            out << in << "uint32_t " << v << ";\n";
            if (ram)
                out << fast_ram_context_line(insn, in);
            write_read(out, insn.op, ea, v, in, ram && !video ? at : std::string());
            if (writes_back)
                out << in << "if (" << n << "u != " << d << "u) g_cpu.R[" << n
                    << "] = " << written_back << ";\n";
            if (d == 15) {
                // ARMv4 loads into R15 never change state: word-align in ARM.
                const std::string target = v + (thumb ? " & ~1u" : " & ~3u");
                out << in << "g_cpu.R[15] = " << target << ";\n";
                out << refill_line(insn.pc, target, thumb ? "1u" : "0u", in);
                out << in << "runtime_tick(" << cyc << ");\n";
                out << in << "HALVANE_TAIL_DISPATCH(" << target << ");\n";
            } else {
                out << in << "g_cpu.R[" << d << "] = " << v << ";\n";
            }
        } else {
            write_store(out, insn, ea, in,
                        video ? "runtime_video_direct_store_u"
                        : ram ? "runtime_ram_at_store_u"
                              : nullptr,
                        video ? ea : at);
            if (writes_back)
                out << in << "g_cpu.R[" << n << "] = " << written_back << ";\n";
        }
    };
    if (!fast) {
        access(ind, false);
        return true;
    }
    const unsigned w = access_width(insn.op);
    const std::string inner = std::string(ind) + "    ";
    if (const std::uint32_t lit = fast_rom_literal(insn); lit != 0) {
        // From the image, as the bus's plain read; a data access in the
        // cartridge leaves the prefetch buffer as it is.
        const char* in = inner.c_str();
        out << ind << "if (runtime_rom_fast_in(" << ea << " & ~3u, 4u, _wrom_ok)) {\n"
            << in << "uint32_t " << mc << " = " << fast_wait("n32", lit >> 24) << " + 1u;\n"
            << in << cyc << " += " << mc << ";\n"
            << in << "uint32_t " << v << ";\n"
            << fast_ram_context_line(insn, in) << in << v << " = arm_rotate_load_word("
            << "runtime_rom_run_u32(" << ea << " & ~3u), " << ea << ");\n"
            << in << "g_cpu.R[" << d << "] = " << v << ";\n"
            << ind << "} else {\n"
            << ind << kFastOutOfLine;
        access(in, false);
        out << ind << "}\n";
        return true;
    }
    out << fast_ram_at(at,
                       ea + (w == 1   ? ""
                             : w == 2 ? " & ~1u"
                                      : " & ~3u"),
                       w, ind)
        << ind << "if (" << fast_ram_test(at, w, load) << ") {\n";
    access(inner.c_str(), true);
    if (!load && w != 1 && t.rn != 13) {
        // A video store inline only within the run's bound on an access
        // (not through the stack pointer: the stack lies in RAM).
        const std::string aligned = ea + (w == 2 ? " & ~1u" : " & ~3u");
        out << ind << "} else if (runtime_video_fast_in(" << aligned << ", " << w
            << "u, _wram_ok) && " << fast_video_cycles(ea, w)
            << " <= runtime_ram_cycles_max()) {\n";
        access(inner.c_str(), false, true);
    }
    out << ind << "} else {\n" << ind << kFastOutOfLine;
    access(inner.c_str(), false);
    out << ind << "}\n";
    return true;
}

void swap_cycle_lines(std::ostream& out, const DecodedInsn& insn, const std::string& address,
                      unsigned width, const char* ind) {
    const std::string sa = "_sa" + temp_stem(insn.pc);
    out << ind << "uint32_t " << sa << " = runtime_mem_cycles(" << address
        << (width == 4 ? " & ~3u" : "") << ", " << width << "u, 0u);\n";
    out << ind << cycle_temp_name(insn.pc) << " += 2u * " << sa << ";\n";
    // Corrected once, like a load of both accesses: two corrections would each
    // take back a non-sequential fetch, and the count could drop below zero.
    out << prefetch_line(insn, "2u * " + sa + " + 1u", address, ind);
}

bool lower_swap(std::ostream& out, const DecodedInsn& insn, const char* ind) {
    if (insn.op != kOpSwp && insn.op != kOpSwpb)
        return false;
    const std::string s = temp_stem(insn.pc);
    const std::string a = "_a" + s, o = "_o" + s;
    const std::string rm = "g_cpu.R[" + std::to_string(insn.rm) + "]";
    const std::string trace = std::string(ind) +
                              "if (runtime_trace_enabled()) runtime_trace_event("
                              "RUNTIME_TRACE_MEM_WRITE, " +
                              hex_literal(insn.pc) + ", ";
    out << ind << "uint32_t " << a << " = g_cpu.R[" << unsigned{insn.rn} << "];\n";
    if (insn.op == kOpSwp) {
        swap_cycle_lines(out, insn, a, 4, ind);
        out << ind << "uint32_t " << o << " = arm_rotate_load_word(bus_read_u32(" << a
            << " & ~3u), " << a << ");\n";
        out << trace << a << " & ~3u, " << rm << ", 4u);\n";
        out << ind << "bus_write_u32(" << a << " & ~3u, " << rm << ");\n";
    } else {
        swap_cycle_lines(out, insn, a, 1, ind);
        out << ind << "uint8_t " << o << " = bus_read_u8(" << a << ");\n";
        out << trace << a << ", (uint32_t)(" << rm << " & 0xFFu), 1u);\n";
        out << ind << "bus_write_u8(" << a << ", (uint8_t)(" << rm << " & 0xFFu));\n";
    }
    out << ind << "g_cpu.R[" << unsigned{insn.rd} << "] = " << o << ";\n";
    return true;
}

} // namespace armv4t

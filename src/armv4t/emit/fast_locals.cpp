// A fast run's guest registers in C locals. The members are lowered on g_cpu
// like the slow form; this pass renames R0-R15 in the run's text, so the
// compiler keeps them in host registers across the run and its own loop (a
// store through the RAM arrays may alias g_cpu, a local it cannot). What
// leaves the run, and every call out of line, sees g_cpu as the slow form
// would: the locals the run writes are stored before it, and a call's callee
// may change any register (an interrupt taken in a charge), so the run loads
// them again after it.
#include "armv4t/emit/lower.hpp"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace armv4t {
namespace {

// Calls that touch no guest register but through their arguments: the
// inline RAM, video and cartridge paths, the flag rules, the run's guard and
// charge. Any other call goes out of line.
constexpr std::string_view kRegisterFree[] = {
    "if",
    "sizeof",
    "__attribute__",
    "HALVANE_GATE_UNLIKELY",
    "arm_barrel_shift",
    "arm_rotate_load_word",
    "arm_rotate_load_half",
    "arm_rule_local_n",
    "arm_rule_local_z",
    "arm_rule_local_c",
    "arm_rule_local_v",
    "arm_rule_local_pack",
    "arm_rule_local_cond",
    "runtime_fast_run_open",
    "runtime_fast_run_ok",
    "runtime_fast_run_charge",
    "runtime_ram_run_ok",
    "runtime_ram_run_context",
    "runtime_ram_at",
    "runtime_ram_fast_at",
    "runtime_ram_at_wait",
    "runtime_ram_at_u32",
    "runtime_ram_at_u16",
    "runtime_ram_at_u8",
    "runtime_ram_at_store_u32",
    "runtime_ram_at_store_u16",
    "runtime_ram_at_store_u8",
    "runtime_prefetch_run_flag",
    "RUNTIME_PREFETCH_RAM_MEMO",
    "runtime_rom_run_ok",
    "runtime_rom_fast_in",
    "runtime_rom_run_u32",
    "runtime_video_fast_in",
    "runtime_video_cycles_of",
    "runtime_video_direct_store_u32",
    "runtime_video_direct_store_u16",
    "runtime_refill_cycles",
    "runtime_mem_cycles",
    "runtime_prefetch_adjust",
    "runtime_mul_cycles",
    "runtime_trace_enabled",
    "runtime_direct_entry_ok",
    "runtime_ram_entry_ok",
};

bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Whether the line calls anything out of line.
bool calls_out(std::string_view line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '(' || at == 0 || !ident_char(line[at - 1]))
            continue;
        std::size_t begin = at;
        while (begin > 0 && ident_char(line[begin - 1]))
            --begin;
        if (std::isdigit(static_cast<unsigned char>(line[begin])) != 0)
            continue;
        const std::string_view name = line.substr(begin, at - begin);
        bool free = false;
        for (std::string_view f : kRegisterFree)
            free = free || f == name;
        if (!free)
            return true;
    }
    return false;
}

bool has_word(std::string_view line, std::string_view word) {
    for (std::size_t at = 0; (at = line.find(word, at)) != std::string_view::npos;
         at += word.size()) {
        const bool before = at == 0 || !ident_char(line[at - 1]);
        const std::size_t end = at + word.size();
        if (before && (end >= line.size() || !ident_char(line[end])))
            return true;
    }
    return false;
}

// Whether the text at `at` (after a register's name) assigns to it.
bool assigns(std::string_view s, std::size_t at) {
    while (at < s.size() && s[at] == ' ')
        ++at;
    if (at >= s.size())
        return false;
    if (s[at] == '=')
        return at + 1 >= s.size() || s[at + 1] != '=';
    if (at + 1 < s.size() && s[at] == s[at + 1] && (s[at] == '+' || s[at] == '-'))
        return true;
    if (at + 2 < s.size() && (s[at] == '<' || s[at] == '>') && s[at + 1] == s[at] &&
        s[at + 2] == '=')
        return true;
    return at + 1 < s.size() && s[at + 1] == '=' &&
           std::string_view("+-*/%&|^").find(s[at]) != std::string_view::npos;
}

std::string local_name(unsigned r) {
    return "_fr" + std::to_string(r);
}

struct Line {
    std::string text;
    unsigned assigned = 0; // registers the line writes
    bool out = false;      // calls out of line
    bool leaves = false;   // goes out of the run
};

} // namespace

bool localize_fast_registers(const std::string& text, const std::string& keep_label,
                             FastRegisters& out) {
    std::vector<Line> lines;
    unsigned used = 0, written = 0;
    static constexpr std::string_view kReg = "g_cpu.R[";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view raw(text.data() + at, end - at);
        at = end + 1;
        Line l;
        for (std::size_t i = 0; i < raw.size();) {
            if (raw.compare(i, kReg.size(), kReg) != 0) {
                l.text += raw[i++];
                continue;
            }
            const std::size_t num = i + kReg.size();
            std::size_t close = num;
            while (close < raw.size() && std::isdigit(static_cast<unsigned char>(raw[close])) != 0)
                ++close;
            // A register chosen at run time stays on g_cpu: keep the run as it is.
            if (close == num || close >= raw.size() || raw[close] != ']')
                return false;
            const unsigned r = static_cast<unsigned>(std::stoul(std::string(raw.substr(num))));
            if (r > 15)
                return false;
            used |= 1u << r;
            if (assigns(raw, close + 1))
                l.assigned |= 1u << r;
            l.text += local_name(r);
            i = close + 1;
        }
        // Nothing else of the registers may be reached by name (the banks,
        // the record's address).
        if (l.text.find("g_cpu.R") != std::string::npos ||
            l.text.find("&g_cpu") != std::string::npos ||
            l.text.find("_user_reg") != std::string::npos)
            return false;
        written |= l.assigned;
        l.out = calls_out(l.text);
        const std::size_t go = l.text.find("goto ");
        const bool kept = go != std::string::npos &&
                          l.text.compare(go + 5, keep_label.size() + 1, keep_label + ";") == 0 &&
                          !keep_label.empty();
        l.leaves = (go != std::string::npos && !kept) || has_word(l.text, "return");
        // A reload after the line would not reach every way out of an opened
        // block; a register the line writes besides a call's result would
        // be stored before it is written.
        if (l.out && !l.text.empty() && l.text.back() == '{')
            return false;
        if (l.out && l.assigned != 0) {
            const std::size_t first = l.text.find_first_not_of(' ');
            const unsigned r = static_cast<unsigned>(__builtin_ctz(l.assigned));
            if ((l.assigned & (l.assigned - 1u)) != 0 ||
                l.text.compare(first, local_name(r).size() + 3, local_name(r) + " = ") != 0)
                return false;
        }
        // An else goes with the statement before it: nothing may come between.
        const std::size_t first = l.text.find_first_not_of(' ');
        const std::string_view trimmed = first == std::string::npos
                                             ? std::string_view()
                                             : std::string_view(l.text).substr(first);
        if (trimmed.substr(0, 4) == "else" && !lines.empty()) {
            Line& prev = lines.back();
            if (prev.assigned != 0 && l.out)
                return false;
            prev.text += "\n" + l.text;
            prev.assigned |= l.assigned;
            prev.out = prev.out || l.out;
            prev.leaves = prev.leaves || l.leaves;
            continue;
        }
        // A statement on the line after its condition would lose it.
        if (trimmed.substr(0, 3) == "if " && trimmed.back() != ';' && trimmed.back() != '{' &&
            trimmed.back() != '}')
            return false;
        lines.push_back(std::move(l));
    }
    const auto indent_of = [](const std::string& s) {
        return s.substr(
            0, s.find_first_not_of(' ') == std::string::npos ? 0 : s.find_first_not_of(' '));
    };
    const auto store = [&](const std::string& ind) {
        std::string s;
        for (unsigned r = 0; r < 16; ++r)
            if ((written >> r & 1u) != 0)
                s += ind + "g_cpu.R[" + std::to_string(r) + "] = " + local_name(r) + ";\n";
        return s;
    };
    const auto load = [&](const std::string& ind, unsigned skip) {
        std::string s;
        for (unsigned r = 0; r < 16; ++r)
            if ((used >> r & ~skip >> r & 1u) != 0)
                s += ind + local_name(r) + " = g_cpu.R[" + std::to_string(r) + "];\n";
        return s;
    };
    out.declarations.clear();
    for (unsigned r = 0; r < 16; ++r)
        if ((used >> r & 1u) != 0)
            out.declarations +=
                "    uint32_t " + local_name(r) + " = g_cpu.R[" + std::to_string(r) + "];\n";
    out.body.clear();
    for (const Line& l : lines) {
        const std::string ind = indent_of(l.text);
        if (l.out || l.leaves)
            out.body += store(ind);
        out.body += l.text + "\n";
        // What the line itself assigned after its call is newer than g_cpu.
        if (l.out)
            out.body += load(ind, l.assigned);
    }
    return true;
}

} // namespace armv4t

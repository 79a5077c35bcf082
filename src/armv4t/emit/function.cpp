#include "armv4t/emit/function.hpp"

#include "armv4t/disassembler.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/emit/prepass.hpp"
#include "armv4t/finder/function_finder.hpp"
#include "armv4t/op_kind.hpp"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace armv4t {

void append_format(std::string& out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n >= 0 && n < static_cast<int>(sizeof buf)) {
        out.append(buf, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        const std::size_t len = static_cast<std::size_t>(n);
        std::unique_ptr<char[]> heap(new char[len + 1]);
        std::vsnprintf(heap.get(), len + 1, format, again);
        out.append(heap.get(), len);
    }
    va_end(again);
}

namespace {

// Shorter runs gain less than their guard costs.
constexpr std::uint32_t kFastRunMin = 2;

// The wait-table entries a fast run reads, copied into locals at its head:
// reads of the table are uint8 loads that every RAM store would make the
// compiler repeat. The table changes only through an access out of line
// (an IO store, a catch-up's DMA), after which the run loads the copies
// again before it goes on.
class RunWaits {
public:
    // text with each read of an entry (as cycle_expr and fast_cycle_bound
    // write them) turned into its copy.
    std::string local(std::string text) {
        static constexpr std::string_view kRead = "(uint32_t)g_runtime_waits.";
        for (std::size_t at = 0; (at = text.find(kRead, at)) != std::string::npos;) {
            const std::size_t open = text.find('[', at), close = text.find(']', at);
            const std::string table = text.substr(at + kRead.size(), open - at - kRead.size());
            const std::string name = fast_wait(
                table.c_str(),
                static_cast<std::uint32_t>(std::stoul(text.substr(open + 1, close - open - 1))));
            text.replace(at, close + 1 - at, name);
            at += name.size();
        }
        static constexpr std::string_view kMax = "runtime_ram_cycles_max()";
        for (std::size_t at = 0; (at = text.find(kMax, at)) != std::string::npos;)
            text.replace(at, kMax.size(), "_wram_max");
        return text;
    }
    // The copies text uses, loaded (as declarations, or as a comma list of
    // assignments), with the run's bound after them.
    std::string loads(const std::string& text, const std::string& bound, bool declare) const {
        std::string out;
        const auto load = [&](const std::string& name, const std::string& value) {
            if (declare)
                out += "    uint32_t " + name + " = " + value + ";\n";
            else
                out += name + " = " + value + ", ";
        };
        const bool ram_max = text.find("_wram_max") != std::string::npos;
        for (const char* t : {"n16", "s16", "n32", "s32"})
            for (std::uint32_t r = 0; r < 16; ++r) {
                const std::string name = fast_wait(t, r);
                if (used(text, name))
                    load(name, std::string("g_runtime_waits.") + t + "[" + std::to_string(r) + "]");
            }
        if (text.find("_wpf") != std::string::npos)
            load("_wpf", "runtime_prefetch_run_flag()");
        if (ram_max)
            load("_wram_max", "g_runtime_ram_word_max");
        // What else a call may change: the run-wide halves of the RAM and
        // cartridge tests, the loads' exec context, the prefetch memos (on
        // the s and n copies).
        if (used(text, "_wram_ok"))
            load("_wram_ok", "runtime_ram_run_ok()");
        if (used(text, "_wrom_ok"))
            load("_wrom_ok", "runtime_rom_run_ok()");
        if (used(text, "_wctx"))
            load("_wctx", "0u");
        std::set<std::string> memos;
        for (std::size_t at = 0; (at = text.find(kFastPrefetchMemo, at)) != std::string::npos;
             at += 4)
            memos.insert(text.substr(at, std::strlen(kFastPrefetchMemo) + 8));
        for (const std::string& m : memos) {
            if (declare)
                out += "    uint32_t " + m + "_c = 0u, " + m + "_h = 0u, " + m + "_o = 0u, " + m +
                       "_r = 0u;\n";
            else
                load(m + "_c", "0u");
        }
        load("_fbound", bound);
        return out;
    }

private:
    // name as a whole word of text (_wn16_1 is not in _wn16_12).
    static bool used(const std::string& text, const std::string& name) {
        for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos;
             at += name.size()) {
            const char next = at + name.size() < text.size() ? text[at + name.size()] : ' ';
            if (!std::isalnum(static_cast<unsigned char>(next)) && next != '_')
                return true;
        }
        return false;
    }
};

// The guarded fast form of the run [head, end), then on to the slow form at
// end; when the guard fails, the slow form of head follows.
std::string fast_run_text(const EmitImage& img, std::uint32_t head, std::uint32_t end,
                          const LoweringContext& ctx, const AddressSet& bx_returns) {
    std::vector<DecodedInsn> insns;
    std::vector<std::string> bounds;
    // Each member's context: a BL suffix after its prefix knows its target.
    std::vector<LoweringContext> ctxs;
    for (std::uint32_t pc = head; pc < end; pc += img.width()) {
        insns.push_back(img.decode(pc));
        LoweringContext c = ctx;
        c.bx_returns = bx_returns.count(pc) != 0 ? 1 : 0;
        c.bl_prefix_target = insns.size() > 1 && insns[insns.size() - 2].op == kOpBlHi
                                 ? insns[insns.size() - 2].target
                                 : 0u;
        ctxs.push_back(c);
        bounds.push_back(fast_cycle_bound(insns.back(), c));
    }
    RunWaits waits;
    for (std::string& b : bounds)
        b = waits.local(b);
    // rest[i]: the bound of the members after i.
    std::vector<std::string> rest(insns.size());
    for (std::size_t i = insns.size(); i-- > 1;)
        rest[i - 1] = bounds[i] + (rest[i].empty() ? "" : " + " + rest[i]);
    const std::string bound = bounds[0] + (rest[0].empty() ? "" : " + " + rest[0]);
    // After an access out of line the copies are loaded again first.
    constexpr std::string_view kReload = "/*reload*/";
    for (std::string& r : rest)
        if (!r.empty()) {
            r.insert(0, kReload);
            r.insert(0, 1, '(');
            r.push_back(')');
        }
    // Flags live after each member, from the run's end (where all are) back.
    std::vector<unsigned> live(insns.size());
    unsigned after = 0xFu;
    for (std::size_t i = insns.size(); i-- > 0;) {
        const FlagUse u = fast_flag_use(insns[i]);
        if (u.exit)
            after = 0xFu;
        live[i] = after;
        after = (after & ~u.sets) | u.reads;
    }
    // A run that ends in a branch to its head loops inside itself, so every
    // exit may follow any member.
    const DecodedInsn& last = insns.back();
    const bool loop = last.op == kOpB && last.target == head;
    unsigned all_changes = 0;
    for (const DecodedInsn& insn : insns)
        all_changes |= fast_flag_use(insn).changes;
    std::string body;
    unsigned dirty = loop ? all_changes : 0u;
    for (std::size_t i = 0; i < insns.size(); ++i) {
        LoweringContext member = ctxs[i];
        member.flags_dead = insns[i].s != 0 && (fast_flag_use(insns[i]).changes & live[i]) == 0 &&
                                    insns[i].cond == kCondAlways && !fast_run_out_of_line(insns[i])
                                ? 1
                                : 0;
        member.fast_dirty = static_cast<std::uint8_t>(dirty);
        member.fast_loop_head = loop ? head : 0u;
        body += "    {\n" + waits.local(lower_fast_body(insns[i], member, rest[i])) + "    }\n";
        dirty |= fast_flag_use(insns[i]).changes;
    }
    const std::string reload = waits.loads(body + bound, bound, false);
    for (std::size_t at = 0; (at = body.find(kReload, at)) != std::string::npos;)
        body.replace(at, kReload.size(), reload);
    // A loop back to the head keeps the copies, unless an idle back edge's
    // call (which may run the devices) comes between.
    char head_label[32], fast_label[32];
    std::snprintf(head_label, sizeof head_label, "goto L_%08X;", head);
    std::snprintf(fast_label, sizeof fast_label, "goto F_%08X;", head);
    // A loop inside the run (flags kept in its locals) takes its own label;
    // its way out when the guard fails goes to the head's guard.
    bool loops = false;
    if (!loop && body.find("runtime_idle_backedge(") == std::string::npos)
        for (std::size_t at = 0; (at = body.find(head_label, at)) != std::string::npos;) {
            body.replace(at, std::strlen(head_label), fast_label);
            loops = true;
        }
    std::string out;
    append_format(out, "    /* fast run %08X-%08X */\n", head, end - img.width());
    // A loop's copies are loaded only where its guard can hold: the summary
    // word first (never clear while fast forms are off). Elsewhere the
    // compiler loads them after the guard's word itself.
    out += loops || loop ? "    if (runtime_fast_run_open()) {\n" : "    {\n";
    out += waits.loads(body + bound, bound, true);
    if (loops)
        append_format(out, "F_%08X:\n", head);
    out += "    if (runtime_fast_run_ok(_fbound)) {\n    uint32_t _fcyc = 0u;\n" +
           fast_flags_declare();
    std::string inner;
    if (loop)
        inner += fast_loop_label(head) + ": __attribute__((unused));\n";
    inner += body + fast_flags_store(all_changes, "    ");
    append_format(inner,
                  "    g_cpu.R[15] = 0x%08Xu;\n    runtime_fast_run_charge(_fcyc);\n"
                  "    goto L_%08X;\n",
                  end, end);
    FastRegisters regs;
    if (localize_fast_registers(inner, loop ? fast_loop_label(head) : std::string(), regs))
        out += regs.declarations + regs.body;
    else
        out += inner;
    out += "    }\n    }\n";
    return out;
}

} // namespace

std::string emit_function(const FoundFunction& fn, const std::uint8_t* image, std::size_t size,
                          std::uint32_t base, const KnownFunctionMap* known_functions,
                          const AddressSet* runtime_immediates, const KeySet* hooks,
                          const EmitOptions& options) {
    const EmitImage img(fn, image, size, base);
    const bool thumb = fn.mode == 1;
    PrepassResult pre = run_prepass(fn, img, options.static_form);
    AddressSet labels = pre.labels;
    labels.insert(fn.resume_points.begin(), fn.resume_points.end());

    LoweringContext ctx;
    ctx.known_functions = known_functions;
    ctx.start = fn.start;
    ctx.end = fn.end;
    ctx.thumb = thumb ? 1 : 0;
    ctx.idle_backedges = &pre.idle_backedges;
    ctx.stepping_backedges = &pre.stepping_backedges;
    ctx.runtime_immediates = runtime_immediates;
    ctx.jump_calls = &pre.jump_calls;
    ctx.labels = &labels;
    ctx.static_form = options.static_form ? 1 : 0;
    ctx.bios_returns = options.bios_returns ? 1 : 0;

    std::string out;
    const bool resumable = !fn.resume_points.empty();
    if (resumable) {
        out += "    if (g_runtime_resume_pc) {\n"
               "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n"
               "        switch (_resume) {\n";
        // A repeated case value would not compile; the first one already
        // jumps to the same label.
        AddressSet cased;
        for (std::uint32_t p : fn.resume_points)
            if (cased.insert(p).second)
                append_format(out, "        case 0x%08Xu: goto L_%08X;\n", p, p);
        out += "        default: break;\n"
               "        }\n    }\n";
    }
    if (hooks != nullptr && hooks->count(finder_key(fn.start, thumb)) != 0)
        append_format(out, "    if (gba_mod_function_entry(0x%08Xu, %du, &g_cpu)) return;\n",
                      fn.start, thumb ? 1 : 0);
    append_format(out, "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x%08Xu);\n",
                  fn.start);

    // Fast runs (ahead-of-time form only): head pc -> pc after the run. A run
    // starts at every branch target, so loops enter it at their head.
    std::unordered_map<std::uint32_t, std::uint32_t> runs;
    // Where a fast run goes on in the slow form after an access out of line.
    AddressSet resumes;
    if (options.static_form) {
        std::uint32_t head = 0, count = 0;
        const auto close = [&](std::uint32_t end) {
            if (count >= kFastRunMin) {
                runs.emplace(head, end);
                labels.insert(end);
                for (std::uint32_t pc = head; pc != end; pc += img.width())
                    if (fast_run_out_of_line(img.decode(pc)))
                        resumes.insert(pc + img.width());
            }
            count = 0;
        };
        std::uint32_t prefix = 0; // a BL prefix's target, as the run's last member
        for (std::uint64_t at = fn.start;; at += img.width()) {
            const std::uint32_t pc = static_cast<std::uint32_t>(at);
            const bool readable = at < fn.end && img.readable(static_cast<std::int64_t>(at));
            const DecodedInsn insn = readable ? img.decode(pc) : DecodedInsn{};
            LoweringContext member_ctx = ctx;
            member_ctx.bl_prefix_target = pre.labels.count(pc) != 0 ? 0u : prefix;
            const bool member = readable && fast_run_member(insn, member_ctx);
            // The fall-through into the next function ends a run as a
            // transfer out does: the run's charge, then its direct entry.
            if (count != 0 && !readable && at == fn.end)
                ++count;
            if (count != 0 && (!member || pre.labels.count(pc) != 0))
                close(pc);
            if (!readable)
                break;
            if (member && count++ == 0)
                head = pc;
            prefix = member && insn.op == kOpBlHi ? insn.target : 0u;
            // A branch, call or return ends its run: what follows is reached
            // from elsewhere, or after the call. A conditional branch leaves
            // only when taken, so the run goes on with its other path (a
            // label still ends it); not a loop's back edge to the run's head
            // or to itself, though: what follows the loop would cost every
            // pass more than it saves once.
            const bool goes_on = insn.op == kOpB && insn.cond != kCondAlways && insn.target != pc &&
                                 insn.target != head;
            if (member && fast_run_branch(insn, member_ctx) && !goes_on)
                close(pc + img.width());
        }
    }
    std::uint32_t prev_bl_hi = 0;
    std::uint64_t at = fn.start;
    for (; at < fn.end; at += img.width()) {
        if (!img.readable(static_cast<std::int64_t>(at)))
            break;
        const std::uint32_t pc = static_cast<std::uint32_t>(at);
        const DecodedInsn insn = img.decode(pc);
        if (labels.count(pc) != 0 || resumes.count(pc) != 0)
            append_format(out, "L_%08X:\n", pc);
        if (auto run = runs.find(pc); run != runs.end())
            out += fast_run_text(img, pc, run->second, ctx, pre.bx_returns);
        append_format(out, "    /* %08X  %s */\n", pc, disassemble(insn).c_str());
        ctx.bx_returns = pre.bx_returns.count(pc) != 0 ? 1 : 0;
        ctx.bl_prefix_target = prev_bl_hi;
        prev_bl_hi = insn.op == kOpBlHi && insn.cond == kCondAlways ? insn.target : 0u;
        bool unimplemented = false;
        const std::string text = lower_instruction(insn, ctx, &unimplemented);
        if (resumable)
            out += "    {\n";
        out += text;
        if (resumable)
            out += "    }\n";
    }
    if ((labels.count(static_cast<std::uint32_t>(at)) != 0 && runs.size() != 0) ||
        resumes.count(static_cast<std::uint32_t>(at)) != 0)
        append_format(out, "L_%08X:\n", static_cast<std::uint32_t>(at));
    append_format(out, "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n", fn.end,
                  fn.end);
    if (options.static_form)
        out += direct_entry_text(fn.end, ctx.thumb != 0, ctx, "    ");
    append_format(out, "    runtime_dispatch(0x%08Xu);\n    return;\n", fn.end);
    return out;
}

void emit_function_to_file(std::FILE* out, const FoundFunction& fn, const std::uint8_t* image,
                           std::size_t size, std::uint32_t base,
                           const KnownFunctionMap* known_functions,
                           const AddressSet* runtime_immediates, const KeySet* hooks) {
    const std::string text =
        emit_function(fn, image, size, base, known_functions, runtime_immediates, hooks);
    if (!text.empty())
        (void)std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace armv4t

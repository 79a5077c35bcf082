#include "armv4t/emit/function.hpp"

#include "armv4t/disassembler.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/emit/prepass.hpp"
#include "armv4t/finder/function_finder.hpp"
#include "armv4t/op_kind.hpp"

#include <cstdarg>
#include <memory>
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

// The guarded fast form of the run [head, end), then on to the slow form at
// end; when the guard fails, the slow form of head follows.
std::string fast_run_text(const EmitImage& img, std::uint32_t head, std::uint32_t end,
                          const LoweringContext& ctx) {
    std::vector<DecodedInsn> insns;
    std::vector<std::string> bounds;
    for (std::uint32_t pc = head; pc < end; pc += img.width()) {
        insns.push_back(img.decode(pc));
        bounds.push_back(fast_cycle_bound(insns.back()));
    }
    // rest[i]: the bound of the members after i.
    std::vector<std::string> rest(insns.size());
    for (std::size_t i = insns.size(); i-- > 1;)
        rest[i - 1] = bounds[i] + (rest[i].empty() ? "" : " + " + rest[i]);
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
    const std::string bound = bounds[0] + (rest[0].empty() ? "" : " + " + rest[0]);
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
        LoweringContext member = ctx;
        member.flags_dead = insns[i].s != 0 && (fast_flag_use(insns[i]).changes & live[i]) == 0 &&
                                    insns[i].cond == kCondAlways && !fast_run_out_of_line(insns[i])
                                ? 1
                                : 0;
        member.fast_dirty = static_cast<std::uint8_t>(dirty);
        member.fast_loop_head = loop ? head : 0u;
        member.fast_loop_bound = loop ? &bound : nullptr;
        body += "    {\n" + lower_fast_body(insns[i], member, rest[i]) + "    }\n";
        dirty |= fast_flag_use(insns[i]).changes;
    }
    std::string out;
    append_format(out, "    /* fast run %08X-%08X */\n", head, end - img.width());
    out += "    if (runtime_fast_run_ok(" + bound + ")) {\n    uint32_t _fcyc = 0u;\n" +
           fast_flags_declare();
    if (loop) {
        // The guard's bound, kept while the wait states stay (an access out
        // of line may change them and takes it again).
        out += "    uint32_t _fbound = " + bound + ";\n";
        out += fast_loop_label(head) + ": __attribute__((unused));\n";
    }
    out += body + fast_flags_store(all_changes, "    ");
    append_format(out,
                  "    g_cpu.R[15] = 0x%08Xu;\n    runtime_fast_run_charge(_fcyc);\n"
                  "    goto L_%08X;\n    }\n",
                  end, end);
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
        for (std::uint64_t at = fn.start;; at += img.width()) {
            const std::uint32_t pc = static_cast<std::uint32_t>(at);
            const bool readable = at < fn.end && img.readable(static_cast<std::int64_t>(at));
            const DecodedInsn insn = readable ? img.decode(pc) : DecodedInsn{};
            const bool member = readable && fast_run_member(insn, ctx);
            if (count != 0 && (!member || pre.labels.count(pc) != 0))
                close(pc);
            if (!readable)
                break;
            if (member && count++ == 0)
                head = pc;
            // A branch ends its run: what follows is reached from elsewhere.
            if (member && fast_run_branch(insn, ctx))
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
            out += fast_run_text(img, pc, run->second, ctx);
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

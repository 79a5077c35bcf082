#include "armv4t/emit/function.hpp"
#include "armv4t/finder/function_finder.hpp"
#include "runtime/selfheal/overlay.hpp"

namespace {

constexpr std::size_t kFinderLimit = 256;

} // namespace

std::string emit_overlay_source(std::uint32_t pc, bool thumb, const std::uint8_t* code,
                                std::size_t size, std::uint32_t base, std::uint32_t* end_out) {
    const std::uint8_t mode = thumb ? 1 : 0;
    armv4t::FunctionFinder finder(code, size, base);
    armv4t::FinderSeed seed;
    seed.pc = pc;
    seed.mode = mode;
    finder.add_seed(seed);
    finder.find_functions(kFinderLimit);

    const armv4t::FoundFunction* fn = nullptr;
    for (const armv4t::FoundFunction& f : finder.functions) {
        if (f.start == pc && f.mode == mode) {
            fn = &f;
            break;
        }
    }
    if (fn == nullptr)
        return {};
    if (end_out != nullptr)
        *end_out = fn->end;

    // Its own key is hooked, so guest-PC hooks run on healed functions too;
    // no native function is known, so every transfer out dispatches.
    const armv4t::KeySet hooks{armv4t::finder_key(pc, thumb)};
    const armv4t::KnownFunctionMap known;
    const std::string body = armv4t::emit_function(*fn, code, size, base, &known, nullptr, &hooks,
                                                   armv4t::EmitOptions{});

    std::string out;
    out.reserve(body.size() + 1024);
    out += "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.\n";
    armv4t::append_format(out, "// function 0x%08X mode=%s end=0x%08X\n", pc,
                          thumb ? "thumb" : "arm", fn->end);
    out += "#include \"overlay_runtime_arm.h\"\n"
           "\n"
           "#ifdef _WIN32\n"
           "#define OVL_DLLEXPORT __declspec(dllexport)\n"
           "#else\n"
           "#define OVL_DLLEXPORT __attribute__((visibility(\"default\")))\n"
           "#endif\n"
           "#ifdef __cplusplus\n"
           "#define OVL_EXPORT extern \"C\" OVL_DLLEXPORT\n"
           "#else\n"
           "#define OVL_EXPORT OVL_DLLEXPORT\n"
           "#endif\n"
           "\n"
           "const GbaOverlayCallbacks* g_ovl = 0;\n";
    armv4t::append_format(out, "OVL_EXPORT uint32_t overlay_abi(void) { return %uu; }\n",
                          GBA_OVERLAY_ABI_VERSION);
    out += "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }\n"
           "\n";
    armv4t::append_format(out, "OVL_EXPORT void func_%08X(void) {\n", pc);
    out += body;
    out += "}\n";
    return out;
}

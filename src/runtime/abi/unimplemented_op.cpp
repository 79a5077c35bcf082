// A code-generator gap reached at run time: never healed, always fatal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/runtime_abi.h"
#include "runtime/trace/trace.hpp"

extern "C" void runtime_unimplemented_op(const char* op, std::uint32_t pc) {
    std::fprintf(
        stderr,
        "runtime_arm: unimplemented op %s at pc=0x%08X (a CODEGEN gap, not a dispatch miss "
        "\xE2\x80\x94 NOT self-healed). Add the lowering in src/armv4t/arm_codegen.\n",
        op != nullptr ? op : "(null)", static_cast<unsigned>(pc));
    runtime_trace_dump(96);
    std::abort();
}

// Until the interpreter bridge is built, a miss that reaches it cannot run.
#include <cstdio>
#include <cstdlib>

#include "runtime/selfheal/self_heal.hpp"
#include "runtime/trace/trace.hpp"

std::uint32_t runtime_interp_bridge(std::uint32_t pc, std::uint32_t thumb, std::uint32_t,
                                    std::uint64_t) {
    std::fprintf(stderr,
                 "runtime_arm: dispatch miss for pc=0x%08X (%s) and no interpreter bridge is "
                 "built\n",
                 static_cast<unsigned>(pc), thumb != 0 ? "thumb" : "arm");
    runtime_trace_dump(96);
    std::abort();
}

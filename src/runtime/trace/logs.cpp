// The IRQ log (every interrupt entry) and the SWI log (only while
// HALVANE_SWI_LOG is set), 131,072 records each, allocated on first use and
// never cleared; with their CSV files.
#include <cstdlib>

#include "runtime/catchup/catch_up.hpp"
#include "runtime/trace/trace_file.hpp"
#include "runtime/trace/trace_internal.hpp"

namespace halvane::trace_detail {
namespace {

HistoryRing<IrqLogRecord, kIrqLogSize> g_irq;
HistoryRing<SwiLogRecord, kSwiLogSize> g_swi;

// -1 not read yet, 0 off (unset or the allocation failed), 1 on.
int g_swi_switch = -1;

} // namespace

void logs_clear_for_tests() {
    g_irq.clear();
    g_swi.clear();
    g_swi_switch = -1;
}

} // namespace halvane::trace_detail

using namespace halvane::trace_detail;

extern "C" {

std::uint32_t runtime_irq_log_record(std::uint32_t src, std::uint32_t ret, std::uint32_t cpsr) {
    if (!g_irq.allocate())
        return 0; // tried again at the next entry
    g_irq.push() = {g_runtime_clk, src, ret, cpsr, g_runtime_irq_from_halt};
    return g_irq.fill;
}

std::uint32_t runtime_irq_log_count(void) {
    return g_irq.fill;
}

std::uint32_t runtime_irq_log_copy(IrqLogRecord* out, std::uint32_t n) {
    return g_irq.copy_newest(out, n);
}

std::uint32_t runtime_irq_log_save_csv(const char* path) {
    return write_csv(path, g_irq, g_irq.fill, "seq,cycles,src,ret,cpsr,from_halt\n",
                     [](TraceFile& file, std::uint32_t i, const IrqLogRecord& r) {
                         file.text("%u,%llu,0x%04x,0x%08x,0x%08x,%u\n", i,
                                   static_cast<unsigned long long>(r.cycles), r.src, r.ret, r.cpsr,
                                   r.from_halt);
                     });
}

void runtime_swi_log_record(std::uint32_t imm, std::uint32_t ret, std::uint32_t r0,
                            std::uint32_t r1, std::uint32_t r2, std::uint32_t lr,
                            std::uint32_t iwflags) {
    if (g_swi_switch < 0)
        g_swi_switch = std::getenv("HALVANE_SWI_LOG") != nullptr ? 1 : 0;
    if (g_swi_switch == 0)
        return;
    if (!g_swi.allocate()) {
        g_swi_switch = 0; // off for the rest of the run
        return;
    }
    g_swi.push() = {g_runtime_clk, imm, ret, r0, r1, r2, lr, iwflags};
}

std::uint32_t runtime_swi_log_count(void) {
    return g_swi.fill;
}

std::uint32_t runtime_swi_log_save_csv(const char* path) {
    return write_csv(path, g_swi, g_swi.fill, "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n",
                     [](TraceFile& file, std::uint32_t i, const SwiLogRecord& r) {
                         file.text("%u,%llu,%u,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x\n", i,
                                   static_cast<unsigned long long>(r.cycles), r.imm, r.ret, r.r0,
                                   r.r1, r.r2, r.lr, r.iwflags);
                     });
}

} // extern "C"

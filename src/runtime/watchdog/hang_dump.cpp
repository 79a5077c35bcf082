// The hang report: what the guest was doing when the watchdog gave up on it
// (registers, the object R0 points at, the sound driver's state) on standard
// error and in "hang_dump.log", with the newest instruction-ring records and
// trace events beside it for the analysis.
#include <cstdio>
#include <cstring>
#include <string>

#include "gba/bus/bus.hpp"
#include "platform/durable_file.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/trace/trace.hpp"
#include "runtime/trace/trace_file.hpp"
#include "runtime/watchdog/watchdog.hpp"

namespace {

constexpr const char* kReason =
    "guest has not HALTed for several seconds \xE2\x80\x94 likely a busy-spin freeze "
    "(MC-HP-002 class)";
constexpr std::uint32_t kFpTailRecords = 16384;
// 24 words, at offsets 0x00 to 0x5C.
constexpr std::uint32_t kObjectWords = 0x60 / 4;
constexpr std::size_t kObjectLineSize = 256;
constexpr std::size_t kObjectLineFull = 252;

// 4,096 entries of 80 bytes are 327,680 bytes, too much to put on the stack without care, so the
// copy has static storage. Each dump overwrites it.
RuntimeTraceEntry g_trace_tail[kTraceRingSize];

std::string register_line() {
    char buf[512];
    std::size_t n = 0;
    for (int r = 0; r < 16; ++r)
        n += static_cast<std::size_t>(std::snprintf(buf + n, sizeof buf - n, "r%d=0x%08X ", r,
                                                    static_cast<unsigned>(g_cpu.R[r])));
    return std::string(buf, n);
}

// A word is added only whole, so the line never ends in a cut-off value.
std::string object_line(gba::GbaBus& bus) {
    const std::uint32_t r0 = g_cpu.R[0];
    char buf[kObjectLineSize];
    // The word at 0x5C is printed in the prefix because the word list below fills the line before
    // it gets that far.
    int n = std::snprintf(buf, sizeof buf, "obj@r0=0x%08X  *(r0+0x5c)=0x%08X  obj[0x00..0x60]:",
                          static_cast<unsigned>(r0), static_cast<unsigned>(bus.read32(r0 + 0x5C)));
    std::size_t len = static_cast<std::size_t>(n);
    for (std::uint32_t i = 0; i < kObjectWords && len < kObjectLineFull; ++i) {
        char word[16];
        const int w = std::snprintf(word, sizeof word, " %08X",
                                    static_cast<unsigned>(bus.read32(r0 + 4 * i)));
        // The prefix takes 58 characters and each word 9, so 21 words bring the line to 58 + 21 *
        // 9 = 247. A 22nd would reach 256 and leave no room for the terminator, so the list ends
        // with the word at offset 0x50.
        if (len + static_cast<std::size_t>(w) >= sizeof buf)
            break;
        // The extra byte is the word's terminator, which the next word overwrites.
        std::memcpy(buf + len, word, static_cast<std::size_t>(w) + 1);
        len += static_cast<std::size_t>(w);
    }
    return std::string(buf, len);
}

template <typename... Args> std::string format(const char* fmt, Args... args) {
    // The first pass only measures and the second writes, so the text can have any length. The
    // arguments are used twice, and strings passed as pointers must outlive the call. A formatting
    // error in the first pass gives an empty string.
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    // The size is one more than the string's length because snprintf also writes a terminator,
    // which lands on the string's own.
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

void write_log(const std::string& regs, const std::string& object, const std::string& sound) {
    const std::string text =
        format("reason=%s\npc=0x%08X\ncpsr=0x%08X\ncycles=%llu\nvblank_starts=%llu\nregs=%s\n%s\n"
               "m4a=%s\n",
               kReason, static_cast<unsigned>(g_cpu.R[15]), static_cast<unsigned>(g_cpu.cpsr),
               static_cast<unsigned long long>(g_runtime_clk),
               static_cast<unsigned long long>(g_runtime_vblank_starts), regs.c_str(),
               object.c_str(), sound.c_str());
    std::string error;
    // A failure here costs only this file: it is reported and the dump goes on to the two CSV
    // files.
    if (!halvane::platform::write_file_durable("hang_dump.log", text.data(), text.size(), &error))
        std::fprintf(stderr, "[hang-watchdog] hang_dump.log not written: %s\n", error.c_str());
}

std::uint32_t write_trace_tail() {
    // Gives 0 while tracing is off. The file is still written then and holds just the header,
    // unlike write_csv, which makes no file for 0 records.
    const std::uint32_t n = runtime_trace_copy(g_trace_tail, kTraceRingSize);
    halvane::trace_detail::TraceFile file("hang_trace.csv");
    if (!file.open())
        return 0;
    file.text("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n");
    for (std::uint32_t i = 0; i < n; ++i) {
        const RuntimeTraceEntry& e = g_trace_tail[i];
        // The order must match the header line above. The entry's cpsr is not among the columns.
        file.text("%u,%llu,%u,0x%08X,0x%08X,0x%08X,0x%X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,"
                  "0x%08X,0x%08X,0x%08X\n",
                  e.seq, static_cast<unsigned long long>(e.cycles), e.type, e.pc, e.addr, e.value,
                  e.aux, e.r0, e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
    // A count of 0 can mean no events or a file that was not written; the caller prints it the
    // same way.
    return file.commit() ? n : 0;
}

} // namespace

void runtime_hang_dump() {
    gba::GbaBus* const bus = g_runtime_bus;
    // The object and sound descriptions are read through the bus, so without one there is no
    // report at all.
    if (bus == nullptr)
        return;
    std::string sound;
    bus->mp2k_describe_json(sound);
    const std::string regs = register_line();
    const std::string object = object_line(*bus);
    // The console report comes before any file is written, so it appears even if the files fail.
    // The log receives the same strings, not a second reading of the guest.
    std::fprintf(stderr,
                 "\n[hang-watchdog] %s\n  pc=0x%08X cpsr=0x%08X cycles=%llu vblank_starts=%llu\n"
                 "  %s\n  %s\n  m4a=%s\n",
                 kReason, static_cast<unsigned>(g_cpu.R[15]), static_cast<unsigned>(g_cpu.cpsr),
                 static_cast<unsigned long long>(g_runtime_clk),
                 static_cast<unsigned long long>(g_runtime_vblank_starts), regs.c_str(),
                 object.c_str(), sound.c_str());
    write_log(regs, object, sound);
    // The tail variant is used because it leaves a file with a header even when the instruction
    // ring is empty. 16,384 records are 1/512 of a full ring.
    const std::uint32_t records =
        halvane::insn_fp_save_csv_tail("hang_fp_tail.csv", kFpTailRecords);
    std::fprintf(stderr,
                 "[hang-watchdog] wrote hang_fp_tail.csv (%u records); arm HALVANE_INSN_TRACE=1 "
                 "if 0.\n",
                 static_cast<unsigned>(records));
    const std::uint32_t events = write_trace_tail();
    std::fprintf(stderr,
                 "[hang-watchdog] wrote hang_trace.csv (%u mem-write/branch records \xE2\x80\x94 "
                 "frozen at spin onset; find the corrupt-value writer here).\n",
                 static_cast<unsigned>(events));
    std::fflush(stderr);
}

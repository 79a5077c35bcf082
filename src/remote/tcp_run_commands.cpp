/*
 * Answers the run-control and state requests of the debug connection. Each handler gets the raw
 * line, the callback table and the reply string, works synchronously, and leaves its answer in the
 * reply. Entries of the table are optional, so a missing one turns into an error, a zero or a
 * fixed answer, depending on the handler. Several handlers only append to the reply, so it has to
 * be empty on entry for the result to be one JSON object.
 */
#include "armv4t/emit/function.hpp"
#include "armv4t/interpreter/cpu_state.hpp"
#include "gba/bus/bus.hpp"
#include "remote/json_reader.hpp"
#include "remote/tcp_commands.hpp"
#include "remote/tcp_request.hpp"

namespace halvane::tcp_commands {

using armv4t::append_format;
using ull = unsigned long long;

namespace {

// The frame loop runs inside the request, so this bounds how long one request can hold its caller.
// The limit itself is accepted; 1000001 is refused.
constexpr std::uint64_t kMaxRunFrames = 1000000;

const char* boolean(bool value) {
    return value ? "true" : "false";
}

// A counter that is not wired reads as 0, so a client cannot tell it from one that has not counted
// yet.
template <typename T> T value_or_zero(const T* counter) {
    return counter != nullptr ? *counter : T{0};
}

// 0 also stands for "no register source", since it is used where a reply needs some number.
std::uint32_t guest_pc(const TcpDebugCallbacks& cb) {
    std::uint32_t regs[17];
    return guest_registers(cb, regs) ? regs[15] : 0;
}

} // namespace

// Fills r0 to r15 and then the CPSR at index 16, preferring the `cpu` array over the interpreter
// state. On false `regs` is left unwritten, so callers must test the result before reading it.
bool guest_registers(const TcpDebugCallbacks& cb, std::uint32_t (&regs)[17]) {
    if (cb.cpu != nullptr) {
        for (int i = 0; i < 17; ++i)
            regs[i] = cb.cpu[i];
        return true;
    }
    if (cb.interp_state != nullptr) {
        for (int i = 0; i < 16; ++i)
            regs[i] = cb.interp_state->r[i];
        // The interpreter's status word comes from packed_cpsr() and not from its `r` array, so
        // index 16 is filled apart from the loop.
        regs[16] = cb.interp_state->packed_cpsr();
        return true;
    }
    return false;
}

// On false the error is already in `reply`, so a caller just returns.
bool path_argument(std::string_view line, std::string& path, std::string& reply) {
    if (!tcp_arg_string(line, path) || path.empty()) {
        tcp_error_reply(reply, "missing path");
        return false;
    }
    // A std::string can carry a NUL, but C file functions stop at it: a path of "a", NUL, "b"
    // would open "a".
    if (path.find('\0') != std::string::npos) {
        tcp_error_reply(reply, "path holds a NUL byte");
        return false;
    }
    return true;
}

void ping(std::string_view, const TcpDebugCallbacks&, std::string& reply) {
    reply = "{\"ok\":true,\"who\":\"halvane_native\"}";
}

void run_frames(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (!cb.step)
        return tcp_error_reply(reply, "step callback not wired");
    std::uint64_t n = 0;
    // Zero is a valid count: the loop does not run and the reply is ok with 0 frames.
    if (!tcp_arg_u64(line, "\"n\"", n))
        return tcp_error_reply(reply, "missing n");
    if (n > kMaxRunFrames)
        return tcp_error_reply(reply, "n too large");
    std::uint64_t keys = 0;
    // The keys are optional; without them the previous key state stays in force. They are set
    // before the loop so that the first frame already sees them.
    if (tcp_arg_u64(line, "\"keyinput\"", keys)) {
        if (cb.bus == nullptr)
            return tcp_error_reply(reply, "bus unavailable");
        // Only the low ten bits are kept, one for each GBA button: 0xFFFF becomes 0x3FF.
        cb.bus->io.set_host_keys(static_cast<std::uint16_t>(keys & 0x3FF));
    }
    std::uint64_t done = 0;
    // A failed step ends the run and is not counted. With n = 5 and the third step failing, the
    // reply has ok false and frames 2.
    while (done < n && cb.step())
        ++done;
    append_format(reply, "{\"ok\":%s,\"frames\":%llu,\"frame\":%llu}", boolean(done == n),
                  static_cast<ull>(done), static_cast<ull>(tcp_current_frame(cb)));
}

void frame(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    append_format(reply, "{\"ok\":true,\"frame\":%llu}", static_cast<ull>(tcp_current_frame(cb)));
}

void step_inst(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (!cb.step_inst)
        return tcp_error_reply(reply, "step_inst callback not wired");
    const bool ok = cb.step_inst();
    std::uint32_t regs[17];
    // Read after the step, so the reply shows the state the instruction left behind. The array is
    // uninitialized when this fails, hence the guard on regs[15] below.
    const bool have_regs = guest_registers(cb, regs);
    append_format(
        reply, "{\"ok\":%s,\"pc\":%u,\"frame\":%llu,\"cycles\":%u,\"cycles_elapsed\":%llu",
        boolean(ok), have_regs ? regs[15] : 0u, static_cast<ull>(tcp_current_frame(cb)),
        value_or_zero(cb.last_step_cycles), static_cast<ull>(value_or_zero(cb.cycles_elapsed)));
    // The object is still open here, so the registers can be left out when there is no source. The
    // loop stops at r14 because r15 was already sent as "pc".
    if (have_regs) {
        for (int i = 0; i < 15; ++i)
            append_format(reply, ",\"r%d\":%u", i, regs[i]);
        append_format(reply, ",\"cpsr\":%u", regs[16]);
    }
    reply += '}';
}

void step(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (!cb.step)
        return tcp_error_reply(reply, "step callback not wired");
    const bool ok = cb.step();
    append_format(reply, "{\"ok\":%s,\"frame\":%llu}", boolean(ok),
                  static_cast<ull>(tcp_current_frame(cb)));
}

// A missing callback is not an error here; the reply is the same either way.
void resume(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.resume)
        cb.resume();
    reply = "{\"ok\":true,\"run\":\"running\"}";
}

void pause(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.pause)
        cb.pause();
    // The status is asked for after the pause call, so it can reflect it. The fixed text serves
    // only when no status callback is set.
    reply = cb.run_status ? cb.run_status() : std::string("{\"ok\":true,\"run\":\"paused\"}");
}

void run_status(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.run_status)
        reply = cb.run_status();
    else
        reply = "{\"ok\":false,\"error\":\"no run_status\"}";
}

void registers(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    std::uint32_t regs[17];
    if (!guest_registers(cb, regs))
        return tcp_error_reply(reply, "cpu unavailable");
    reply = "{\"ok\":true";
    // Unlike step_inst, this sends the program counter as "r15".
    for (int i = 0; i < 16; ++i)
        append_format(reply, ",\"r%d\":%u", i, regs[i]);
    append_format(reply, ",\"cpsr\":%u}", regs[16]);
}

void counters(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    // Variadic formatting does no conversion, so 64-bit counters are cast to match %llu on
    // platforms where std::uint64_t is a different type.
    append_format(
        reply,
        "{\"ok\":true,\"steps\":%llu,\"irq_entries\":%llu,\"swi_entries\":%llu,"
        "\"halt_steps\":%llu,\"vblank_irqs_raised\":%llu,\"cycles_elapsed\":%llu,"
        "\"last_step_cycles\":%u,\"sync_frames\":%llu}",
        static_cast<ull>(value_or_zero(cb.steps)), static_cast<ull>(value_or_zero(cb.irq_entries)),
        static_cast<ull>(value_or_zero(cb.swi_entries)),
        static_cast<ull>(value_or_zero(cb.halt_steps)),
        static_cast<ull>(value_or_zero(cb.vblank_irqs_raised)),
        static_cast<ull>(value_or_zero(cb.cycles_elapsed)), value_or_zero(cb.last_step_cycles),
        static_cast<ull>(value_or_zero(cb.sync_frames)));
}

void misses(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (!cb.misses_query)
        return tcp_error_reply(reply, "misses_query callback not wired");
    reply = cb.misses_query();
}

void savestate_save(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (!cb.savestate_save)
        return tcp_error_reply(reply, "savestate_save callback not wired");
    std::string path;
    if (!path_argument(line, path, reply))
        return;
    std::string err;
    if (!cb.savestate_save(path, err))
        return tcp_error_reply(reply, err.empty() ? "savestate_save failed" : err);
    reply = "{\"ok\":true,\"saved\":\"";
    // Escaped because a quote or backslash in the path would otherwise break the JSON string.
    append_json_escaped(reply, path);
    reply += "\"}";
}

void fp_save(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (!cb.fp_save)
        return tcp_error_reply(reply,
                               "fp_save callback not wired (insn fingerprinting unavailable)");
    std::string path;
    if (!path_argument(line, path, reply))
        return;
    const unsigned count = cb.fp_save(path);
    append_format(reply, "{\"ok\":true,\"count\":%u}", count);
}

void savestate_load(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (!cb.savestate_load)
        return tcp_error_reply(reply, "savestate_load callback not wired");
    std::string path;
    if (!path_argument(line, path, reply))
        return;
    std::string err;
    if (!cb.savestate_load(path, err))
        return tcp_error_reply(reply, err.empty() ? "savestate_load failed" : err);
    // Both values are read after the load, so they describe the restored point rather than the one
    // left.
    append_format(reply, "{\"ok\":true,\"pc\":%u,\"frame\":%llu}", guest_pc(cb),
                  static_cast<ull>(tcp_current_frame(cb)));
}

// Only writes the farewell; nothing here stops the emulation or closes a connection.
void quit(std::string_view, const TcpDebugCallbacks&, std::string& reply) {
    reply = "{\"ok\":true,\"bye\":true}";
}

} // namespace halvane::tcp_commands

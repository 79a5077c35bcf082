// The built-in command handlers the dispatcher calls. Each leaves its whole
// answer (one JSON object, no line end) in `reply`; none touches a socket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "remote/tcp_debug_callbacks.hpp"

namespace halvane::tcp_commands {

using Handler = void (*)(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);

// R0..R15 and the CPSR from `cpu`, else from `interp_state`; false when
// neither is set.
bool guest_registers(const TcpDebugCallbacks& cb, std::uint32_t (&regs)[17]);
// The path argument of a savestate or fingerprint command; false with the
// error reply written when it is missing, empty or holds a NUL byte.
bool path_argument(std::string_view line, std::string& path, std::string& reply);

// Run control and the host's hooks (tcp_run_commands.cpp).
void ping(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void run_frames(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void frame(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void step_inst(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void step(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void resume(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void pause(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void run_status(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void registers(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void counters(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void misses(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void savestate_save(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void fp_save(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void savestate_load(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void quit(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);

// Reads of the machine in place (tcp_machine_commands.cpp).
void read_oam(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void read_pal(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void read_vram(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void read_iwram(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void read_ewram(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void read_io(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void matrix_state(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void m4a_dump(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void m4a_detect(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void set_keyinput(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void set_break_pc(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void symbol(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void ppu_state(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void screenshot(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void state_hash(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);

} // namespace halvane::tcp_commands

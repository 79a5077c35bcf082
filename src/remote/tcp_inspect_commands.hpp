// The sound-chip and diagnostic-ring commands of the debug server. Each copies
// what it shows into a buffer kept between requests and formats the copy, so
// it must run where the guest cannot move underneath it: on the guest thread
// or while the core is parked. None takes a lock; one request runs at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "gba/apu/fifo.hpp"
#include "remote/tcp_debug_callbacks.hpp"
#include "remote/tcp_request.hpp"

namespace gba {
class GbaBus;
}

namespace halvane {

void tcp_audio_state(gba::GbaBus& bus, std::string& reply);
void tcp_audio_samples(gba::GbaBus& bus, std::string_view line, std::string& reply);
void tcp_audio_trace(gba::GbaBus& bus, std::string_view line, std::string& reply);
void tcp_audio_cap(gba::GbaBus& bus, std::string_view line, std::string& reply);
// Appends ,"<key>":{...} for one FIFO.
void tcp_audio_fifo_json(std::string& reply, const char* key, const gba::ApuFifoSnapshot& fifo);

void tcp_irq_cap(std::string_view line, std::string& reply);
void tcp_mmio_cap(std::string_view line, std::string& reply);
void tcp_runtime_trace(const TcpDebugCallbacks& callbacks, std::string_view line,
                       std::string& reply);
void tcp_cyc_anchor(std::string_view line, std::string& reply);

// The number of the first of `keys` (quoted) that the line gives one for;
// false when none does.
inline bool tcp_arg_first(std::string_view line, std::initializer_list<std::string_view> keys,
                          std::uint64_t& out) {
    for (std::string_view key : keys)
        if (tcp_arg_u64(line, key, out))
            return true;
    return false;
}

// A copy buffer grown to `size` on first use and kept between requests, so a
// request allocates nothing but its reply.
template <class T> T* tcp_reused_buffer(std::vector<T>& buffer, std::size_t size) {
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer.data();
}

namespace tcp_commands {

// The command table's entries: "bus unavailable" without a bus, else the
// handlers above.
void audio_samples(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void audio_cap(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void audio_state(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void audio_trace(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void runtime_trace(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void cyc_anchor(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void irq_cap(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);
void mmio_cap(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply);

} // namespace tcp_commands
} // namespace halvane

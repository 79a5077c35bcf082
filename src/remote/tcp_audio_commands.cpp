/*
 * Answers the audio commands by formatting the sound unit's registers, samples, FIFO trace and
 * sample log into one JSON reply. The handlers at the end check that there is a bus and pass on to
 * the functions above them, which clear the reply and then append to it piece by piece. Helpers
 * that add a member start with a comma, so they have to follow another member of an open object.
 * Bulk data is first copied into static buffers sized for the largest request; these are shared by
 * successive calls, so one command must not run on two threads at once.
 */
#include <cstring>
#include <vector>

#include "armv4t/emit/function.hpp"
#include "gba/bus/bus.hpp"
#include "remote/tcp_inspect_commands.hpp"
#include "remote/tcp_request.hpp"

namespace halvane {

using armv4t::append_format;
using ull = unsigned long long;

namespace {

constexpr std::uint64_t kSamplesDefault = 4096;
constexpr std::uint64_t kSamplesMax = gba::GbaApu::kRingSize;
constexpr std::uint64_t kTraceDefault = 128;
constexpr std::uint64_t kCapDefault = 8192;
constexpr std::uint64_t kCapMax = gba::GbaApu::kLogSize;

// 16-bit values as hex, low byte first.
void append_hex16(std::string& reply, const std::int16_t* values, std::size_t count,
                  std::ptrdiff_t stride_bytes) {
    // Two bytes are written for each value, so `count` must not exceed kCapMax.
    static std::vector<std::uint8_t> bytes;
    std::uint8_t* out = tcp_reused_buffer(bytes, 2 * kCapMax);
    const auto* at = reinterpret_cast<const std::uint8_t*>(values);
    for (std::size_t i = 0; i < count; ++i, at += stride_bytes) {
        // The stride is in bytes because a value may sit inside a larger record; memcpy reads it
        // from there without an aliasing or alignment problem. A value of -2 becomes 0xFFFE and is
        // stored as 0xFE, 0xFF.
        std::int16_t v;
        std::memcpy(&v, at, sizeof v);
        const auto u = static_cast<std::uint16_t>(v);
        out[2 * i] = static_cast<std::uint8_t>(u);
        out[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    tcp_append_hex(reply, out, 2 * count);
}

void append_dma_json(std::string& reply, const char* key, const gba::GbaIo& io, int channel) {
    append_format(reply,
                  ",\"%s\":{\"next_source\":%u,\"next_dest\":%u,\"runs\":%llu,\"words\":%llu}", key,
                  io.dma_src[channel], io.dma_dst[channel], static_cast<ull>(io.dma_runs[channel]),
                  static_cast<ull>(io.dma_words[channel]));
}

} // namespace

// Lists all sixteen slots whatever `count` says, so a reader has to use the read and write indexes
// to tell which of them are current.
void tcp_audio_fifo_json(std::string& reply, const char* key, const gba::ApuFifoSnapshot& fifo) {
    append_format(reply,
                  ",\"%s\":{\"write\":%u,\"read\":%u,\"count\":%u,\"shift_word\":%u,"
                  "\"bytes_remaining\":%u,\"samples\":[",
                  key, unsigned{fifo.write_index}, unsigned{fifo.read_index}, unsigned{fifo.count},
                  fifo.held_word, unsigned{fifo.bytes_left});
    for (int i = 0; i < 16; ++i)
        append_format(reply, i == 0 ? "%d" : ",%d", int{fifo.slot_samples[i]});
    reply += "]}";
}

void tcp_audio_state(gba::GbaBus& bus, std::string& reply) {
    reply.clear();
    const gba::GbaApu& apu = bus.apu;
    // Kept in a local because it is also a divisor below: 2^24 is the GBA's clock in Hz, so a rate
    // of 32768 gives 512 cycles per sample, and a rate of 0 reports 0 instead of dividing by zero.
    const std::uint32_t rate = apu.output_rate();
    append_format(reply,
                  "{\"ok\":true,\"rate\":%u,\"samples_generated\":%llu,\"soundbias\":%u,"
                  "\"cycles_per_sample\":%u,\"samples_per_event\":%u,\"cycle_accumulator\":%u,"
                  "\"cycles_until_event\":%u",
                  rate, static_cast<ull>(apu.samples_generated), unsigned{apu.soundbias},
                  rate == 0 ? 0u : (1u << 24) / rate, apu.samples_per_block(), apu.block_cycles,
                  apu.block_cycles_remaining());
    tcp_audio_fifo_json(reply, "fifo_a", apu.fifo_snapshot(0));
    tcp_audio_fifo_json(reply, "fifo_b", apu.fifo_snapshot(1));
    append_dma_json(reply, "dma1", bus.io, 1);
    append_dma_json(reply, "dma2", bus.io, 2);
    reply += '}';
}

void tcp_audio_samples(gba::GbaBus& bus, std::string_view line, std::string& reply) {
    reply.clear();
    // Stays at the default when no key is found. The clamp covers only a value from the request,
    // so kSamplesDefault itself must fit in kSamplesMax, the size of the buffer.
    std::uint64_t n = kSamplesDefault;
    if (tcp_arg_first(line, {"\"max\"", "\"count\"", "\"samples\""}, n) && n > kSamplesMax)
        n = kSamplesMax;
    static std::vector<std::int16_t> samples;
    std::int16_t* out = tcp_reused_buffer(samples, kSamplesMax);
    // May be fewer than asked for; the count and the hex data both follow `taken`, not `n`.
    const std::size_t taken = bus.apu.pop_samples(out, static_cast<std::size_t>(n));
    append_format(reply,
                  "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"samples_generated\":%llu,\"data\":",
                  bus.apu.output_rate(), static_cast<ull>(taken),
                  static_cast<ull>(bus.apu.samples_generated));
    append_hex16(reply, out, taken, sizeof *out);
    reply += '}';
}

void tcp_audio_trace(gba::GbaBus& bus, std::string_view line, std::string& reply) {
    reply.clear();
    std::uint64_t n = kTraceDefault;
    tcp_arg_first(line, {"\"max\"", "\"count\""}, n);
    const gba::GbaApu& apu = bus.apu;
    // The running count can pass the size of the trace, so it is cut to kTraceSize to get the
    // number of entries that can still be read. A trace without storage counts as zero, whatever
    // the counter says.
    std::uint64_t held = apu.fifo_trace.empty() ? 0 : apu.trace_count;
    if (held > gba::GbaApu::kTraceSize)
        held = gba::GbaApu::kTraceSize;
    const std::uint64_t k = n < held ? n : held;
    append_format(reply, "{\"ok\":true,\"enabled\":%s,\"entries\":[",
                  gba::apu_fifo_trace_enabled() ? "true" : "false");
    // Prints the last k of the held entries in index order: with 100 held and 30 asked for, i runs
    // from 70 to 99. The first one printed is the one without a comma.
    for (std::uint64_t i = held - k; i < held; ++i) {
        const gba::ApuFifoTraceEntry e = apu.fifo_trace_entry(static_cast<std::uint32_t>(i));
        append_format(reply,
                      "%s{\"base\":%llu,\"fifo\":%u,\"until\":%u,\"start\":%u,\"slots\":%u,"
                      "\"count\":%u,\"remaining\":%u,\"sample\":%d}",
                      i == held - k ? "" : ",", static_cast<ull>(e.samples_generated),
                      unsigned{e.fifo}, e.cycles_remaining, e.first_slot, e.slots_per_block,
                      unsigned{e.words_left}, unsigned{e.bytes_left}, int{e.sample});
    }
    reply += "]}";
}

void tcp_audio_cap(gba::GbaBus& bus, std::string_view line, std::string& reply) {
    reply.clear();
    std::uint64_t n = kCapDefault;
    if (tcp_arg_first(line, {"\"count\"", "\"max\""}, n) && n > kCapMax)
        n = kCapMax;
    const gba::GbaApu& apu = bus.apu;
    const std::uint64_t head = apu.samples_generated;
    // Without a "start" the newest n samples are chosen: a head of 10000 and n = 8192 start at
    // 1808. A head below n starts at 0, which also keeps the subtraction from wrapping.
    std::uint64_t start = 0;
    if (!tcp_arg_u64(line, "\"start\"", start))
        start = n < head ? head - n : 0;
    static std::vector<gba::ApuSampleLogEntry> log;
    gba::ApuSampleLogEntry* out = tcp_reused_buffer(log, kCapMax);
    // Handed to the copy and printed afterwards, so the reply names the index the copy reports,
    // which need not be the one requested.
    std::uint64_t first = start;
    const std::size_t count = apu.copy_sample_log(start, static_cast<std::size_t>(n), out, &first);
    // The log holds kCapMax entries, so once the head has passed that size, the oldest index moves
    // along with it.
    const std::uint64_t oldest = head >= kCapMax ? head - kCapMax : 0;
    append_format(reply,
                  "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"first\":%llu,\"head\":%llu,"
                  "\"oldest\":%llu",
                  apu.output_rate(), static_cast<ull>(count), static_cast<ull>(first),
                  static_cast<ull>(head), static_cast<ull>(oldest));
    // Each column points at one field of the first log record. Stepping by the size of a whole
    // record reaches the same field of the next one, so a single copied log serves all the columns
    // without being split up first. Every column therefore has exactly `count` values, and equal
    // positions belong to the same sample.
    struct Column {
        const char* key;
        const std::int16_t* first;
    } const columns[] = {
        {"mixed", &out->sample},        {"ch1", &out->tap.square1}, {"ch2", &out->tap.square2},
        {"ch3", &out->tap.wave},        {"ch4", &out->tap.noise},   {"direct_a", &out->tap.fifo_a},
        {"direct_b", &out->tap.fifo_b},
    };
    for (const Column& c : columns) {
        append_format(reply, ",\"%s\":", c.key);
        append_hex16(reply, c.first, count, sizeof *out);
    }
    reply += '}';
}

namespace tcp_commands {

// The bus is optional in the callbacks, so each handler here tests it before dereferencing;
// without one the answer is an error reply.
void audio_samples(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    tcp_audio_samples(*cb.bus, line, reply);
}

void audio_cap(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    tcp_audio_cap(*cb.bus, line, reply);
}

void audio_state(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    tcp_audio_state(*cb.bus, reply);
}

void audio_trace(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    tcp_audio_trace(*cb.bus, line, reply);
}

} // namespace tcp_commands
} // namespace halvane

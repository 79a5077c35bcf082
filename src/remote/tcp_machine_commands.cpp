/*
 * Command handlers that report or change guest state: memory regions, I/O registers, the picture,
 * symbols and hashes. A typical handler checks the pointers it needs, reads its arguments out of
 * the request line and only then writes its JSON, so an error reply is not mixed with a half-built
 * answer. Several append rather than assign and count on the empty `reply` that
 * `tcp_dispatch_line` hands them. No lock is taken here, so they must run where the guest cannot
 * move meanwhile: on its own thread or with the core parked.
 */
#include <cstring>
#include <vector>

#include "armv4t/emit/function.hpp"
#include "gba/apu/mp2k/detect.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/json_reader.hpp"
#include "remote/tcp_commands.hpp"
#include "remote/tcp_request.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/runtime_abi.h"
#include "runtime/symbols/symbols.hpp"

namespace halvane::tcp_commands {

using armv4t::append_format;
using ull = unsigned long long;

namespace {

constexpr std::uint32_t kIoBase = 0x04000000;
constexpr std::uint64_t kIoSize = 1024;
constexpr std::size_t kSymbolNameMax = 127;

// Checks the requested range against one region and sends its bytes. `base` in the reply is the
// full guest address, even when the request gave an offset.
void read_memory(std::uint32_t base, std::uint64_t size, const std::uint8_t* bytes,
                 std::string_view line, std::string& reply) {
    std::uint64_t addr = 0, len = 0;
    if (!tcp_arg_u64(line, "\"addr\"", addr) || !tcp_arg_u64(line, "\"len\"", len))
        return tcp_error_reply(reply, "missing addr/len");
    // `addr` may be a guest address or an offset: with base 0x03000000, both 0x03000010 and 0x10
    // give offset 0x10. An address below the base, such as 0x02000000, is taken as an offset and
    // is then too large for the region.
    const std::uint64_t offset = addr >= base ? addr - base : addr;
    // Testing both values alone first keeps the 64-bit sum from wrapping. In a region of 1024
    // bytes, offset 1020 with length 4 passes and length 5 does not; offset 1024 with length 0
    // passes and sends no data.
    if (offset > size || len > size || offset + len > size)
        return tcp_error_reply(reply, "out of range");
    append_format(reply, "{\"ok\":true,\"base\":%u,\"len\":%llu,\"data\":",
                  static_cast<std::uint32_t>(base + offset), static_cast<ull>(len));
    tcp_append_hex(reply, bytes + offset, static_cast<std::size_t>(len));
    reply += '}';
}

// One of the bus's memory arrays, read in place.
template <auto Memory, std::uint32_t Base>
void read_region(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    // The reference keeps the array type, so `sizeof` yields the region's size; a pointer member
    // would give the size of a pointer.
    const auto& bytes = cb.bus->*Memory;
    read_memory(Base, sizeof bytes, bytes, line, reply);
}

// Both halves of a 32-bit register, low first, as ppu_state reports it.
std::uint32_t io_read32(gba::GbaIo& io, std::uint32_t offset) {
    // With 0x5678 at 0x28 and 0x1234 at 0x2A, the result for offset 0x28 is 0x12345678.
    const std::uint32_t low = io.read16(offset);
    return low | (std::uint32_t{io.read16(offset + 2)} << 16);
}

// Folds the bytes in order: each is xored in and the product wraps modulo 2^64, so the result
// depends on their order too. A count of zero gives the start value.
std::uint64_t state_hash_bytes(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0x14650FB0739D0383ull;
    for (std::size_t i = 0; i < count; ++i)
        value = (value ^ bytes[i]) * 0x100000001B3ull;
    return value;
}

void append_symbol_name(std::string& reply, const char* name) {
    // The count stops at 127 bytes, so a longer name is cut before it is escaped.
    const std::size_t length = strnlen(name, kSymbolNameMax);
    reply += '"';
    append_json_escaped(reply, std::string_view(name, length));
    reply += '"';
}

} // namespace

void read_oam(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    read_region<&gba::GbaBus::oam, 0x07000000>(line, cb, reply);
}

void read_pal(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    read_region<&gba::GbaBus::palette, 0x05000000>(line, cb, reply);
}

void read_vram(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    read_region<&gba::GbaBus::vram, 0x06000000>(line, cb, reply);
}

void read_iwram(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    read_region<&gba::GbaBus::iwram, 0x03000000>(line, cb, reply);
}

void read_ewram(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    read_region<&gba::GbaBus::ewram, 0x02000000>(line, cb, reply);
}

// Reads through `io.read8` byte by byte instead of sending an array in place, so the values are
// those the I/O object reports for a byte read.
void read_io(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    std::uint64_t addr = 0, len = 0;
    if (!tcp_arg_u64(line, "\"addr\"", addr) || !tcp_arg_u64(line, "\"len\"", len))
        return tcp_error_reply(reply, "missing addr/len");
    // The test is the same as `addr >= kIoBase`: 0x04000006 and 6 both select offset 6, and the
    // reply's `base` is 67108870 for either.
    const std::uint64_t offset = addr > 0x03FFFFFF ? addr - kIoBase : addr;
    if (offset > kIoSize || len > kIoSize || offset + len > kIoSize)
        return tcp_error_reply(reply, "out of range");
    // Left uninitialised: only the first `len` bytes are filled and sent, and the check above
    // keeps `len` within the array.
    std::uint8_t bytes[kIoSize];
    for (std::uint64_t i = 0; i < len; ++i)
        bytes[i] = cb.bus->io.read8(static_cast<std::uint32_t>(offset + i));
    append_format(reply, "{\"ok\":true,\"base\":%u,\"len\":%llu,\"data\":",
                  static_cast<std::uint32_t>(kIoBase + offset), static_cast<ull>(len));
    tcp_append_hex(reply, bytes, static_cast<std::size_t>(len));
    reply += '}';
}

void matrix_state(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    const gba::RomRemapDevice& remap = cb.bus->rom_remap;
    append_format(reply,
                  "{\"ok\":true,\"active\":%s,\"command\":%u,\"physical\":%u,\"virtual\":%u,"
                  "\"size\":%u,\"commands\":%u,\"mappings\":[",
                  remap.enabled ? "true" : "false", remap.command, remap.source, remap.destination,
                  remap.size, remap.map_count);
    for (int i = 0; i < 16; ++i)
        append_format(reply, i == 0 ? "%u" : ",%u", remap.block_map[i]);
    reply += "]}";
}

void m4a_dump(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    cb.bus->mp2k_describe_json(reply);
}

void m4a_detect(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    // No match leaves `sigs` an empty array, still with `ok` true.
    const auto matches = gba::mp2k_detect(cb.bus->rom, static_cast<std::size_t>(cb.bus->rom_size));
    reply = "{\"ok\":true,\"sigs\":[";
    for (std::size_t i = 0; i < matches.size(); ++i)
        append_format(reply, "%s{\"sound_main_off\":%llu,\"sound_main_ram\":%u}", i ? "," : "",
                      static_cast<ull>(matches[i].rom_offset),
                      static_cast<std::uint32_t>(matches[i].sound_info));
    reply += "]}";
}

void set_keyinput(std::string_view line, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    std::uint64_t value = 0;
    if (!tcp_arg_u64(line, "\"value\"", value))
        return tcp_error_reply(reply, "missing value");
    // Ten bits are kept, one for each GBA button; a value of 0xFFFF is passed on as 0x3FF.
    cb.bus->io.set_host_keys(static_cast<std::uint16_t>(value & 0x3FF));
    reply = "{\"ok\":true}";
}

void set_break_pc(std::string_view line, const TcpDebugCallbacks&, std::string& reply) {
    std::uint64_t value = 0;
    if (!tcp_arg_u64(line, "\"value\"", value))
        return tcp_error_reply(reply, "missing value");
    runtime_set_break_pc(static_cast<std::uint32_t>(value));
    reply = "{\"ok\":true}";
}

void symbol(std::string_view line, const TcpDebugCallbacks&, std::string& reply) {
    std::uint64_t addr = 0;
    if (!tcp_arg_u64(line, "\"addr\"", addr))
        return tcp_error_reply(reply, "missing addr");
    // The lookups use the low 32 bits while the reply echoes the number as given: 0x108000000 is
    // looked up as 0x08000000.
    const std::uint32_t at = static_cast<std::uint32_t>(addr);
    std::uint32_t offset = 0, data_offset = 0;
    const char* name = runtime_lookup_code_symbol(at, &offset);
    const char* data_name = runtime_lookup_data_symbol(at, &data_offset);
    append_format(reply, "{\"ok\":true,\"addr\":%llu,\"name\":", static_cast<ull>(addr));
    if (name != nullptr) {
        append_symbol_name(reply, name);
        append_format(reply, ",\"offset\":%u", offset);
    } else {
        // A failed lookup still writes both keys, so a reader finds the same fields in either
        // case.
        reply += "null,\"offset\":0";
    }
    reply += ",\"data_name\":";
    if (data_name != nullptr) {
        append_symbol_name(reply, data_name);
        append_format(reply, ",\"data_offset\":%u}", data_offset);
    } else {
        reply += "null,\"data_offset\":0}";
    }
}

void ppu_state(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr || cb.ppu == nullptr)
        return tcp_error_reply(reply, "ppu unavailable");
    gba::GbaIo& io = cb.bus->io;
    struct Reg {
        const char* key;
        std::uint32_t offset;
        bool wide;
    };
    // Offsets count from 0x04000000, and the order of the rows is the order in the reply. The four
    // wide rows are the 32-bit affine reference points, which take two halfword reads.
    static constexpr Reg kRegs[] = {
        {"dispcnt", 0x00, false}, {"dispstat", 0x04, false}, {"vcount", 0x06, false},
        {"bg0cnt", 0x08, false},  {"bg0hofs", 0x10, false},  {"bg0vofs", 0x12, false},
        {"bg1cnt", 0x0A, false},  {"bg1hofs", 0x14, false},  {"bg1vofs", 0x16, false},
        {"bg2cnt", 0x0C, false},  {"bg2hofs", 0x18, false},  {"bg2vofs", 0x1A, false},
        {"bg3cnt", 0x0E, false},  {"bg3hofs", 0x1C, false},  {"bg3vofs", 0x1E, false},
        {"bg2pa", 0x20, false},   {"bg2pb", 0x22, false},    {"bg2pc", 0x24, false},
        {"bg2pd", 0x26, false},   {"bg2x", 0x28, true},      {"bg2y", 0x2C, true},
        {"bg3pa", 0x30, false},   {"bg3pb", 0x32, false},    {"bg3pc", 0x34, false},
        {"bg3pd", 0x36, false},   {"bg3x", 0x38, true},      {"bg3y", 0x3C, true},
        {"win0h", 0x40, false},   {"win1h", 0x42, false},    {"win0v", 0x44, false},
        {"win1v", 0x46, false},   {"winin", 0x48, false},    {"winout", 0x4A, false},
        {"mosaic", 0x4C, false},  {"bldcnt", 0x50, false},   {"bldalpha", 0x52, false},
        {"bldy", 0x54, false},
    };
    append_format(reply, "{\"ok\":true,\"frame\":%llu", static_cast<ull>(cb.ppu->frame_count));
    for (const Reg& r : kRegs) {
        const std::uint32_t value = r.wide ? io_read32(io, r.offset) : io.read16(r.offset);
        append_format(reply, ",\"%s\":%llu", r.key, static_cast<ull>(value));
    }
    reply += '}';
}

// Sends the finished picture when there is one, otherwise draws one from the present video memory
// and registers. `w` and `h` go along so that a reader can split the bytes into rows.
void screenshot(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr || cb.ppu == nullptr)
        return tcp_error_reply(reply, "ppu unavailable");
    const gba::GbaPpu& ppu = *cb.ppu;
    const std::uint32_t w = ppu.frame_width(), h = ppu.frame_height();
    const std::size_t bytes = ppu.frame_bytes();
    append_format(reply, "{\"ok\":true,\"w\":%u,\"h\":%u,\"data\":", w, h);
    // The size test keeps the hex writer from reading past a buffer that is smaller than the
    // frame.
    if (ppu.frame_ready && ppu.present_buffer.size() >= bytes) {
        tcp_append_hex(reply, ppu.present_buffer.data(), bytes);
    } else {
        std::vector<std::uint8_t> picture(bytes, 0);
        gba::GbaBus& bus = *cb.bus;
        ppu.render_frame(picture, bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.palette);
        tcp_append_hex(reply, picture.data(), bytes);
    }
    reply += '}';
}

// Gives a hash for each of five memories, so a difference between two runs can be traced to one of
// them, and a combined hash over those five and the clock. CPU and I/O registers are not part of
// it.
void state_hash(std::string_view, const TcpDebugCallbacks& cb, std::string& reply) {
    if (cb.bus == nullptr)
        return tcp_error_reply(reply, "bus unavailable");
    const gba::GbaBus& bus = *cb.bus;
    const std::uint64_t values[6] = {
        state_hash_bytes(bus.iwram, gba::kIwramSize),
        state_hash_bytes(bus.ewram, gba::kEwramSize),
        state_hash_bytes(bus.vram, gba::kVramSize),
        state_hash_bytes(bus.palette, gba::kPaletteSize),
        state_hash_bytes(bus.oam, gba::kOamSize),
        g_runtime_clk,
    };
    // Six values of eight bytes, written low byte first by shifts, so the combined hash does not
    // depend on the host's byte order: 0x0102 becomes 02 01 and six zero bytes.
    std::uint8_t packed[48];
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 8; ++b)
            packed[i * 8 + b] = static_cast<std::uint8_t>(values[i] >> (8 * b));
    append_format(reply,
                  "{\"ok\":true,\"cycles\":%llu,\"iwram\":\"%016llx\",\"ewram\":\"%016llx\","
                  "\"vram\":\"%016llx\",\"pal\":\"%016llx\",\"oam\":\"%016llx\","
                  "\"hash\":\"%016llx\"}",
                  static_cast<ull>(values[5]), static_cast<ull>(values[0]),
                  static_cast<ull>(values[1]), static_cast<ull>(values[2]),
                  static_cast<ull>(values[3]), static_cast<ull>(values[4]),
                  static_cast<ull>(state_hash_bytes(packed, sizeof packed)));
}

} // namespace halvane::tcp_commands

/*
 * Compares two snapshots and returns one line of text naming the first place where they differ, or
 * an empty string when they are equal. The headers are compared byte by byte, then both snapshots
 * are split into tagged sections that are walked in parallel. The offset of the first unequal byte
 * in a section is turned into a field name, element index and both values by adding up the sizes
 * in a table chosen by the tag. Those tables must therefore match the order and packed sizes of
 * the payload, or a difference is reported under the wrong name.
 */
#include "support/state_diff.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gba/apu/apu.hpp"
#include "gba/bus/bus.hpp"
#include "gba/cart/rtc.hpp"
#include "gba/io/io.hpp"
#include "gba/io/registers.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/state/snapshot.hpp"

namespace halvane::test {

namespace {

// One field as written: `count` elements of `size` bytes (little-endian
// numbers when `size` is 2, 4 or 8). `count` 0: the elements fill what the
// fields after it leave of the payload.
struct Field {
    const char* name;
    std::size_t size;
    // A table can hold only one entry with count 0, because the length of that entry is found by
    // subtracting all the others from the payload size.
    std::size_t count;
};

// The operand of sizeof is not evaluated, so the null pointer is never followed. Taking the size
// from the member keeps a table in step when an array is resized.
#define HALVANE_BYTES_OF(type, member) sizeof(static_cast<type*>(nullptr)->member)

// The tables are built on the first call and live until the program ends, so the returned
// reference stays valid. An unknown tag gives an empty table, which makes field_at fall back to a
// plain byte offset.
const std::vector<Field>& layout(const char* tag) {
    // The entries before the call stack add up to 184 bytes, so a 192-byte payload holds two call
    // stack entries.
    static const std::vector<Field> cpu = {
        {"R", 4, 16},         {"CPSR", 4, 1},       {"R13 bank", 4, 6},
        {"R14 bank", 4, 6},   {"SPSR bank", 4, 6},  {"usr R8-R12", 4, 5},
        {"fiq R8-R12", 4, 5}, {"call depth", 4, 1}, {"call stack", 4, 0},
    };
    // The block map varies in length and is followed by three 4-byte fields, a 12-byte tail that
    // has to be taken off to find where the map ends.
    static const std::vector<Field> bus = {
        {"EWRAM", 1, HALVANE_BYTES_OF(gba::GbaBus, ewram)},
        {"IWRAM", 1, HALVANE_BYTES_OF(gba::GbaBus, iwram)},
        {"palette", 1, HALVANE_BYTES_OF(gba::GbaBus, palette)},
        {"VRAM", 1, HALVANE_BYTES_OF(gba::GbaBus, vram)},
        {"OAM", 1, HALVANE_BYTES_OF(gba::GbaBus, oam)},
        {"BIOS latch", 4, 1},
        {"BIOS readable", 1, 1},
        {"unmapped accesses", 8, 1},
        {"clock on", 1, 1},
        {"clock SCK", 1, 1},
        {"clock CS", 1, 1},
        {"clock out bit", 1, 1},
        {"clock phase", 1, 1},
        {"clock command", 1, 1},
        {"clock bit", 1, 1},
        {"clock byte", 8, 1},
        {"clock length", 8, 1},
        {"clock buffer", 1, HALVANE_BYTES_OF(gba::GbaRtc, buffer)},
        {"clock register", 1, 1},
        {"clock bit order", 1, 1},
        {"clock status", 1, 1},
        {"clock seconds", 8, 1},
        {"clock started", 1, 1},
        {"remap enabled", 1, 1},
        {"remap ROM size", 8, 1},
        {"remap command", 4, 1},
        {"remap source", 4, 1},
        {"remap destination", 4, 1},
        {"remap size", 4, 1},
        {"remap map count", 4, 1},
        {"remap mapped end", 4, 1},
        {"remap block map", 4, 0},
        {"memory control", 4, 1},
        {"EWRAM wait", 4, 1},
        {"prefetch head", 4, 1},
    };
    // Registers are listed as single bytes, so the index shown is the byte offset within the
    // register block.
    static const std::vector<Field> io = {
        {"register", 1, gba::kRegBlockSize},
        {"halted", 1, 1},
        {"unhandled accesses", 8, 1},
        {"dma_runs", 8, 4},
        {"dma_words", 8, 4},
        {"timer_reload", 2, 4},
        {"timer_counter", 2, 4},
        {"timer_control", 2, 4},
        {"timer_prescale_acc", 4, 4},
        {"dma_src", 4, 4},
        {"dma_dst", 4, 4},
    };
    // Channels and FIFOs are listed as raw bytes, so their index is a byte position inside the
    // object. The block samples are 16-bit, hence the byte size divided by 2.
    static const std::vector<Field> audio = {
        {"square1", 1, HALVANE_BYTES_OF(gba::GbaApu, square1)},
        {"square2", 1, HALVANE_BYTES_OF(gba::GbaApu, square2)},
        {"master enable", 1, 1},
        {"volume right", 1, 1},
        {"volume left", 1, 1},
        {"side enables", 1, 4},
        {"PSG ratio", 1, 1},
        {"FIFO A", 1, HALVANE_BYTES_OF(gba::GbaApu, fifo[0])},
        {"FIFO B", 1, HALVANE_BYTES_OF(gba::GbaApu, fifo[1])},
        {"FIFO A control", 1, 4},
        {"FIFO B control", 1, 4},
        {"SOUNDBIAS", 2, 1},
        {"cycles per sample", 4, 1},
        {"block cycles", 4, 1},
        {"ring size", 4, 1},
        {"ring", 2, gba::GbaApu::kRingSize},
        {"ring write", 8, 1},
        {"ring read", 8, 1},
        {"samples generated", 8, 1},
        {"block samples", 2, HALVANE_BYTES_OF(gba::GbaApu, block_samples) / 2},
        {"slot index", 4, 1},
    };
    static const std::vector<Field> ppu = {
        {"line", 4, 1},
        {"dot", 4, 1},
        {"dot cycles", 4, 1},
        {"VCOUNT", 2, 1},
        {"frame count", 8, 1},
        {"frame ready", 1, 1},
        {"picture", 1, gba::GbaPpu::kPictureBytes},
    };
    static const std::vector<Field> meta = {
        {"steps", 8, 1}, {"cycles", 8, 1}, {"presented frame", 8, 1}};
    static const std::vector<Field> none;
    const std::pair<const char*, const std::vector<Field>*> by_tag[] = {
        {"CPU0", &cpu},   {"BUS0", &bus}, {"IO_0", &io},
        {"AUD0", &audio}, {"PPU0", &ppu}, {"META", &meta},
    };
    for (const auto& [name, fields] : by_tag)
        if (std::strcmp(name, tag) == 0)
            return *fields;
    return none;
}

#undef HALVANE_BYTES_OF

// Builds the value byte by byte, so the result depends neither on the host's byte order nor on
// alignment. Bytes past the eighth are ignored, which keeps the shift below 64: 34 12 gives
// 0x1234.
std::uint64_t number(const std::uint8_t* p, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(number(p, 4));
}

// Points into the snapshot's own vector without copying, so that vector must outlive the span and
// stay unmodified.
struct Span {
    std::string tag;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Each section is a 4-byte tag, a 4-byte little-endian length and then the payload. A snapshot no
// longer than its header yields no sections.
std::vector<Span> sections(const std::vector<std::uint8_t>& s) {
    std::vector<Span> out;
    std::size_t at = kSnapshotHeaderSize;
    while (at + 8 <= s.size()) {
        Span span;
        span.tag.assign(reinterpret_cast<const char*>(s.data() + at), 4);
        const std::size_t length = u32(s.data() + at + 4);
        at += 8;
        // Subtracting from the size, rather than adding to the offset, cannot wrap: the loop
        // condition ensures that the offset is within the vector. A section cut short ends the
        // walk and is left out.
        if (length > s.size() - at)
            break;
        span.data = s.data() + at;
        span.size = length;
        out.push_back(span);
        at += length;
    }
    return out;
}

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// The field holding byte `offset` of a payload `size` bytes long.
std::string field_at(const char* tag, const Span& a, const Span& b, std::size_t offset) {
    const std::vector<Field>& fields = layout(tag);
    std::size_t fixed = 0;
    for (const Field& f : fields)
        fixed += f.size * f.count;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        std::size_t count = f.count;
        if (count == 0) {
            std::size_t tail = 0;
            for (std::size_t j = i + 1; j < fields.size(); ++j)
                tail += fields[j].size * fields[j].count;
            // The open-ended entry added nothing to the fixed sum, so what remains is the size of
            // the fields before it.
            const std::size_t head = fixed - tail;
            // The check keeps the unsigned subtraction from wrapping when the payload is shorter
            // than its fixed fields. The element count follows the first snapshot's size, so
            // fields after the array are placed by that snapshot.
            count = a.size >= head + tail ? (a.size - head - tail) / f.size : 0;
        }
        const std::size_t end = at + f.size * count;
        if (offset < end) {
            // Rounds down to the element holding the byte, so the whole value is shown. In the CPU
            // table, offset 189 lies 5 bytes into the call stack, giving element 1, which starts
            // at 188.
            const std::size_t k = (offset - at) / f.size;
            const std::size_t start = at + k * f.size;
            std::string name = f.name;
            if (count > 1) {
                name += '[';
                name += hex(k);
                name += ']';
            }
            // The differing byte is in both payloads, but the rest of its element may not be; then
            // only the name is returned.
            if (start + f.size > a.size || start + f.size > b.size)
                return name;
            return name + ": " + hex(number(a.data + start, f.size)) + " / " +
                   hex(number(b.data + start, f.size));
        }
        at = end;
    }
    // Reached when the offset lies past every listed field or the tag has no table.
    std::string name = "byte " + hex(offset);
    if (offset < a.size && offset < b.size)
        name += ": " + hex(a.data[offset]) + " / " + hex(b.data[offset]);
    return name;
}

} // namespace

std::string first_state_difference(const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b) {
    if (a == b)
        return "";
    // Including both sizes in the minimum keeps the loop in bounds for snapshots shorter than a
    // header.
    const std::size_t header = std::min({a.size(), b.size(), kSnapshotHeaderSize});
    for (std::size_t i = 0; i < header; ++i)
        if (a[i] != b[i])
            return "header byte " + hex(i) + ": " + hex(a[i]) + " / " + hex(b[i]);
    const std::vector<Span> sa = sections(a);
    const std::vector<Span> sb = sections(b);
    for (std::size_t i = 0; i < sa.size() && i < sb.size(); ++i) {
        const Span& x = sa[i];
        const Span& y = sb[i];
        // Tags are compared before contents, since an offset only has the same meaning in both
        // payloads when they share a layout.
        if (x.tag != y.tag)
            return "section " + std::to_string(i) + ": " + x.tag + " / " + y.tag;
        // The shared part is compared first, so a changed value is reported ahead of a changed
        // length.
        const std::size_t common = std::min(x.size, y.size);
        for (std::size_t k = 0; k < common; ++k)
            if (x.data[k] != y.data[k])
                return x.tag + " " + field_at(x.tag.c_str(), x, y, k);
        if (x.size != y.size)
            return x.tag + " length: " + hex(x.size) + " / " + hex(y.size);
    }
    if (sa.size() != sb.size())
        return "sections: " + std::to_string(sa.size()) + " / " + std::to_string(sb.size());
    // Left for snapshots whose headers and parsed sections agree, for example when one has a few
    // extra bytes too short to form a section.
    return "length: " + hex(a.size()) + " / " + hex(b.size());
}

} // namespace halvane::test

/*
 * Keeps the most recent guest register writes in a fixed ring, each with its cycle and program
 * counter, and can write them out as CSV. Each recorded write takes the next sequence number from
 * a running total, and that number modulo the slot count is its place in the ring. Copying and
 * dumping address entries by sequence number, so a caller can tell when older ones were
 * overwritten. The ring and the total are plain globals without a lock, so recording and copying
 * must not run at the same time on different threads.
 */
#include "gba/io/mmio_capture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gba/cpu_context.hpp"
#include "platform/durable_file.hpp"

namespace gba {

namespace {

constexpr std::uint64_t kDumpChunk = 1024;

MmioCaptureEntry* g_ring = nullptr;
// Counts every write recorded, not the entries held, so it keeps growing after the ring is full.
std::uint64_t g_total = 0;

bool set_non_empty(const char* v) {
    return v != nullptr && v[0] != '\0';
}

// The dump's file name, read once like the switch.
const std::string& dump_path() {
    static const std::string path = [] {
        const char* v = std::getenv("HALVANE_MMIO_DUMP");
        return std::string(set_non_empty(v) ? v : "");
    }();
    return path;
}

} // namespace

namespace detail {

bool read_mmio_capture_switch() {
    const char* cap = std::getenv("HALVANE_MMIO_CAP");
    // Only the first character is looked at, so "0" leaves the switch off here. A dump file name
    // still turns capture on by itself.
    if (set_non_empty(cap) && cap[0] != '0')
        return true;
    return !dump_path().empty();
}

} // namespace detail

std::uint64_t mmio_capture_total() {
    return g_total;
}

std::uint64_t mmio_capture_oldest() {
    if (!mmio_capture_enabled() || g_total < kMmioCaptureSlots)
        return 0;
    // Once the ring is full, five further writes make 5 the oldest number still held.
    return g_total - kMmioCaptureSlots;
}

std::uint64_t mmio_capture_copy(std::uint64_t first, std::uint64_t max, MmioCaptureEntry* out,
                                std::uint64_t* out_first) {
    if (out_first != nullptr)
        *out_first = first;
    if (!mmio_capture_enabled() || g_ring == nullptr || max == 0 || out == nullptr)
        return 0;
    // A request for overwritten entries moves forward to the oldest one left: asking from 2 when 5
    // is oldest starts at 5, and `out_first` reports it.
    first = std::max(first, mmio_capture_oldest());
    if (out_first != nullptr)
        *out_first = first;
    if (first >= g_total)
        return 0;
    const std::uint64_t n = std::min(max, g_total - first);
    // At most two runs: up to the ring's end, then from its start.
    const std::uint64_t slot = first % kMmioCaptureSlots;
    // Starting three slots before the end with five to copy, three come from the tail and two from
    // the start. Without a wrap the second copy has length zero.
    const std::uint64_t head = std::min(n, kMmioCaptureSlots - slot);
    std::memcpy(out, g_ring + slot, head * sizeof *out);
    std::memcpy(out + head, g_ring, (n - head) * sizeof *out);
    return n;
}

void mmio_capture_record(std::uint32_t address, std::uint32_t value, std::uint32_t width) {
    if (!mmio_capture_enabled())
        return;
    // Memory is taken on the first captured write. If that fails the total stays put, so no
    // sequence number lacks an entry.
    if (g_ring == nullptr) {
        g_ring = static_cast<MmioCaptureEntry*>(std::calloc(kMmioCaptureSlots, sizeof *g_ring));
        if (g_ring == nullptr)
            return; // the next write tries again
    }
    MmioCaptureEntry& e = g_ring[g_total % kMmioCaptureSlots];
    e.cycle = cpu_context_cycles();
    e.address = address;
    e.value = value;
    e.width = width;
    e.pc = cpu_context_pc();
    ++g_total;
}

bool mmio_capture_dump(const std::string& path) {
    const std::uint64_t oldest = mmio_capture_oldest();
    const std::uint64_t total = mmio_capture_total();
    std::string text = "idx,cycle,pc,addr,value,size\n";
    // 56 bytes a row is only an estimate to limit regrowth; longer rows still fit the string.
    text.reserve(text.size() + (total - oldest) * 56);
    std::vector<MmioCaptureEntry> chunk(kDumpChunk);
    char line[128];
    std::uint64_t next = oldest;
    while (next < total) {
        std::uint64_t first = next;
        const std::uint64_t n = mmio_capture_copy(next, kDumpChunk, chunk.data(), &first);
        if (n == 0)
            break;
        for (std::uint64_t i = 0; i < n; ++i) {
            const MmioCaptureEntry& e = chunk[i];
            // The longest possible row is 86 characters, so `line` never truncates it and `len`
            // can be used as it is.
            const int len = std::snprintf(line, sizeof line, "%llu,%llu,0x%08x,0x%08x,0x%x,%u\n",
                                          static_cast<unsigned long long>(first + i),
                                          static_cast<unsigned long long>(e.cycle), e.pc, e.address,
                                          e.value, e.width);
            text.append(line, static_cast<std::size_t>(len));
        }
        // Advances from the number actually copied, which may lie beyond the one asked for.
        next = first + n;
    }
    std::string error;
    if (!halvane::platform::write_file_durable(path, text.data(), text.size(), &error)) {
        std::fprintf(stderr, "[mmio-dump] cannot write %s\n", path.c_str());
        return false;
    }
    // The second number is exclusive: the last row written is one below it.
    std::fprintf(stderr, "[mmio-dump] wrote %llu..%llu -> %s\n",
                 static_cast<unsigned long long>(oldest), static_cast<unsigned long long>(total),
                 path.c_str());
    return true;
}

void mmio_capture_dump_if_requested() {
    if (!dump_path().empty())
        mmio_capture_dump(dump_path());
}

bool mmio_capture_has_ring() {
    return g_ring != nullptr;
}

// Clears the entries and numbering only; the file name read from the environment stays cached.
void mmio_capture_reset_for_tests() {
    std::free(g_ring);
    g_ring = nullptr;
    g_total = 0;
}

} // namespace gba

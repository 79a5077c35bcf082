// Accesses past the register block: always counted; with
// HALVANE_VERBOSE_IO_WARNINGS on, the first of each kind is reported, up to
// 64 kinds per process.
#include <cstdio>
#include <cstdlib>

#include "gba/cpu_context.hpp"
#include "gba/io/io.hpp"

namespace gba {

namespace {

constexpr int kMaxWarningKeys = 64;

struct WarningKeys {
    std::uint64_t keys[kMaxWarningKeys];
    int count;
    bool suppression_told;
};

WarningKeys g_warned{};

bool verbose_io_warnings() {
    static const bool on = [] {
        const char* v = std::getenv("HALVANE_VERBOSE_IO_WARNINGS");
        return v != nullptr && v[0] != '\0' && v[0] != '0';
    }();
    return on;
}

// Answers whether the access is a kind not reported yet (and records it).
bool first_of_its_kind(std::uint64_t key) {
    for (int i = 0; i < g_warned.count; ++i) {
        if (g_warned.keys[i] == key)
            return false;
    }
    if (g_warned.count == kMaxWarningKeys) {
        if (!g_warned.suppression_told) {
            g_warned.suppression_told = true;
            std::fputs("[gba:io] further unhandled-I/O warnings suppressed; the aggregate "
                       "io_unhandled counter remains available\n",
                       stderr);
        }
        return false;
    }
    g_warned.keys[g_warned.count++] = key;
    return true;
}

} // namespace

void GbaIo::report_unhandled(std::uint32_t offset, std::uint32_t value, bool is_write,
                             std::uint8_t width) {
    ++unhandled_count;
    if (!verbose_io_warnings())
        return;
    // 64 bits wide so that offsets above 0xFFFF stay distinct.
    const std::uint64_t key = (static_cast<std::uint64_t>(offset) << 16) |
                              (static_cast<std::uint64_t>(width) << 8) | (is_write ? 1u : 0u);
    if (!first_of_its_kind(key))
        return;
    std::fprintf(stderr, "[gba:io] unhandled %s%u @ 0x%08x = 0x%x pc=0x%08x cycles=%llu\n",
                 is_write ? "W" : "R", static_cast<unsigned>(width), kIoBase + offset,
                 is_write ? value : 0u, cpu_context_pc(),
                 static_cast<unsigned long long>(cpu_context_cycles()));
}

void reset_unhandled_io_warnings_for_tests() {
    g_warned = WarningKeys{};
}

} // namespace gba

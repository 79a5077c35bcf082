// The digest and the one-line dump tools use to compare and show the block.
#include <cstdarg>
#include <cstdio>

#include "gba/io/io.hpp"

namespace gba {

namespace {

constexpr std::uint64_t kFnvStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

struct Fnv {
    std::uint64_t h = kFnvStart;
    void byte(std::uint8_t b) {
        h ^= b;
        h *= kFnvPrime;
    }
    template <typename T> void values(const T (&a)[4]) {
        for (T v : a) {
            for (unsigned i = 0; i < sizeof(T); ++i)
                byte(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
};

// Appends to the buffer while room is left; the total counts each piece
// formatted in full, the one cut short included.
struct LineWriter {
    char* buffer;
    std::int32_t size;
    std::int32_t total = 0;

    __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
        if (buffer == nullptr || total >= size)
            return;
        std::va_list args;
        va_start(args, format);
        const int n =
            std::vsnprintf(buffer + total, static_cast<std::size_t>(size - total), format, args);
        va_end(args);
        if (n > 0)
            total += n;
    }
};

} // namespace

std::uint64_t GbaIo::state_digest() const {
    Fnv f;
    for (std::uint8_t b : regs)
        f.byte(b);
    f.byte(halted);
    if (stopped != 0) // digests from before the stop existed stay as they were
        f.byte(stopped);
    f.values(timer_reload);
    f.values(timer_counter);
    f.values(timer_control);
    f.values(timer_prescale_acc);
    f.values(dma_src);
    f.values(dma_dst);
    return f.h;
}

std::int32_t GbaIo::format_debug_line(char* buffer, std::int32_t size) const {
    LineWriter w{buffer, size};
    w.add("ie %04x if %04x ime %d dispstat %04x waitcnt %04x halted %d",
          static_cast<unsigned>(irq_enable()), static_cast<unsigned>(irq_flags()),
          irq_master() ? 1 : 0, static_cast<unsigned>(dispstat()),
          static_cast<unsigned>(load16(kRegWaitcnt)), halted ? 1 : 0);
    for (int n = 0; n < 4; ++n)
        w.add(" t%d_cnt %04x t%d_rld %04x t%d_ctl %04x t%d_acc %08x", n,
              static_cast<unsigned>(timer_counter[n]), n, static_cast<unsigned>(timer_reload[n]), n,
              static_cast<unsigned>(timer_control[n]), n,
              static_cast<unsigned>(timer_prescale_acc[n]));
    for (int n = 0; n < 4; ++n)
        w.add(" d%d_src %08x d%d_dst %08x", n, static_cast<unsigned>(dma_src[n]), n,
              static_cast<unsigned>(dma_dst[n]));
    w.add("\n");
    return w.total;
}

} // namespace gba

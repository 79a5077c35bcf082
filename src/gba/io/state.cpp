// The IO_0 payload: 1,169 bytes, field by field, little-endian. The key
// inputs, the serial transfer and the DMA stall are not part of it; the
// transfer is rebuilt from the loaded SIOCNT.
#include "gba/io/io.hpp"

namespace gba {

namespace {

template <typename T, std::size_t N>
void put_each(std::vector<std::uint8_t>& out, const T (&a)[N]) {
    for (T v : a) {
        if constexpr (sizeof(T) == 2)
            put_u16(out, v);
        else if constexpr (sizeof(T) == 4)
            put_u32(out, v);
        else
            put_u64(out, v);
    }
}

template <typename T, std::size_t N> void get_each(SnapshotReader& in, T (&a)[N]) {
    for (T& v : a) {
        if constexpr (sizeof(T) == 2)
            v = get_u16(in);
        else if constexpr (sizeof(T) == 4)
            v = get_u32(in);
        else
            v = get_u64(in);
    }
}

} // namespace

void GbaIo::save_state(std::vector<std::uint8_t>& out) const {
    put_bytes(out, regs, kRegBlockSize);
    put_u8(out, stopped != 0 ? 2 : halted != 0 ? 1 : 0); // 2: stopped
    put_u64(out, unhandled_count);
    put_each(out, dma_runs);
    put_each(out, dma_words);
    put_each(out, timer_reload);
    put_each(out, timer_counter);
    put_each(out, timer_control);
    put_each(out, timer_prescale_acc);
    put_each(out, dma_src);
    put_each(out, dma_dst);
}

// A short payload leaves zeros where it ends; registers cut short are all
// zero and do not consume what follows.
void GbaIo::load_state(SnapshotReader& in) {
    get_bytes(in, regs, kRegBlockSize);
    const std::uint8_t halt = get_u8(in);
    halted = halt != 0 ? 1 : 0;
    stopped = halt == 2 ? 1 : 0;
    unhandled_count = get_u64(in);
    get_each(in, dma_runs);
    get_each(in, dma_words);
    get_each(in, timer_reload);
    get_each(in, timer_counter);
    get_each(in, timer_control);
    get_each(in, timer_prescale_acc);
    get_each(in, dma_src);
    get_each(in, dma_dst);
    timers_after_load();
    sio_after_load();
}

} // namespace gba

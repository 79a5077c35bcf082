// The IO_0 payload: 1,169 bytes, field by field, little-endian. The key
// inputs, the serial transfer and the DMA stall are not part of it.
#include "gba/io/io.hpp"

namespace gba {

void GbaIo::save_state(std::vector<std::uint8_t>& out) const {
    put_bytes(out, regs, kSize);
    put_u8(out, halted ? 1 : 0);
    put_u64(out, unhandled_count);
    for (std::uint64_t v : dma_runs)
        put_u64(out, v);
    for (std::uint64_t v : dma_words)
        put_u64(out, v);
    for (std::uint16_t v : timer_reload)
        put_u16(out, v);
    for (std::uint16_t v : timer_counter)
        put_u16(out, v);
    for (std::uint16_t v : timer_control)
        put_u16(out, v);
    for (std::uint32_t v : timer_prescale_acc)
        put_u32(out, v);
    for (std::uint32_t v : dma_src)
        put_u32(out, v);
    for (std::uint32_t v : dma_dst)
        put_u32(out, v);
}

// A short payload leaves zeros where it ends; registers cut short are all
// zero and do not consume what follows.
void GbaIo::load_state(SnapshotReader& in) {
    get_bytes(in, regs, kSize);
    halted = get_u8(in) != 0 ? 1 : 0;
    unhandled_count = get_u64(in);
    for (std::uint64_t& v : dma_runs)
        v = get_u64(in);
    for (std::uint64_t& v : dma_words)
        v = get_u64(in);
    for (std::uint16_t& v : timer_reload)
        v = get_u16(in);
    for (std::uint16_t& v : timer_counter)
        v = get_u16(in);
    for (std::uint16_t& v : timer_control)
        v = get_u16(in);
    for (std::uint32_t& v : timer_prescale_acc)
        v = get_u32(in);
    for (std::uint32_t& v : dma_src)
        v = get_u32(in);
    for (std::uint32_t& v : dma_dst)
        v = get_u32(in);
}

} // namespace gba

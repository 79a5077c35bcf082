#include "gba/apu/apu.hpp"

namespace gba {

GbaApu::GbaApu() {
    reset();
}

void GbaApu::reset() {
    psg_ratio = 1;
    for (std::uint32_t f = 0; f < 2; ++f) {
        fifo[f].reset();
        fifo_control[f] = {};
    }
    set_soundbias(0x200);
    block_cycles = kBlockCycles;
}

void GbaApu::set_soundbias(std::uint16_t value) {
    soundbias = value;
    cycles_per_sample = 512u >> (value >> 14);
}

void GbaApu::write8(std::uint32_t offset, std::uint8_t value) {
    switch (offset) {
    case 0x82:
        psg_ratio = value & 3;
        fifo_control[0].full_volume = (value >> 2) & 1;
        fifo_control[1].full_volume = (value >> 3) & 1;
        break;
    case 0x83:
        for (std::uint32_t f = 0; f < 2; ++f) {
            const std::uint8_t bits = static_cast<std::uint8_t>(value >> (4 * f));
            fifo_control[f].enable_bit_lo = bits & 1;
            fifo_control[f].enable_bit_hi = (bits >> 1) & 1;
            fifo_control[f].timer_select = (bits >> 2) & 1;
            if (bits & 8)
                fifo[f].clear();
        }
        break;
    case 0x88:
        set_soundbias(static_cast<std::uint16_t>((soundbias & 0xFF00) | value));
        break;
    case 0x89:
        set_soundbias(static_cast<std::uint16_t>((soundbias & 0x00FF) | (value << 8)));
        break;
    default:
        break;
    }
}

void GbaApu::write16(std::uint32_t offset, std::uint16_t value) {
    write8(offset, static_cast<std::uint8_t>(value));
    write8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void GbaApu::write32(std::uint32_t offset, std::uint32_t value) {
    if (offset == 0xA0) {
        fifo[0].push(value);
        return;
    }
    if (offset == 0xA4) {
        fifo[1].push(value);
        return;
    }
    for (std::uint32_t i = 0; i < 4; ++i)
        write8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

void GbaApu::on_timer_overflow(std::uint32_t timer) {
    if (timer > 1)
        return;
    for (std::uint32_t f = 0; f < 2; ++f)
        if (fifo_control[f].timer_select == timer)
            pop_fifo(f);
}

bool GbaApu::fifo_needs_refill(std::uint32_t f) const {
    return fifo[f == 0 ? 0 : 1].count <= 3;
}

std::uint32_t GbaApu::samples_per_block() const {
    if (cycles_per_sample > kBlockCycles)
        return 1;
    const std::uint32_t spb = kBlockCycles / cycles_per_sample;
    return spb < 16 ? spb : 16;
}

void GbaApu::advance(std::uint32_t cycles) {
    std::uint64_t position = static_cast<std::uint64_t>(block_cycles) + cycles;
    while (position >= kBlockCycles) {
        position -= kBlockCycles;
        mix_block();
    }
    block_cycles = static_cast<std::uint32_t>(position);
}

std::uint32_t GbaApu::cycles_to_next_event() const {
    return block_cycles >= kBlockCycles ? 1 : kBlockCycles - block_cycles;
}

// Closes a block: each FIFO holds its last slot's sample into the next block
// until a timer overflow writes a new one.
void GbaApu::mix_block() {
    const std::uint32_t last = samples_per_block() - 1;
    for (DirectSoundFifo& q : fifo) {
        const std::int8_t held = q.slot_samples[last];
        for (std::int8_t& s : q.slot_samples)
            s = held;
    }
}

} // namespace gba

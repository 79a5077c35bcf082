// What each write to the sound registers (0x60-0xAF) does. The IO block
// keeps the bytes for reads; here they become channel, mixing and FIFO state.
#include "gba/apu/apu.hpp"

namespace gba {
namespace {

// Changes only the envelope settings; the channel's running volume is left alone.
template <class Channel> void write_envelope(Channel& ch, std::uint8_t value) {
    ch.envelope_step = value & 7;
    ch.envelope_increase = (value >> 3) & 1;
    ch.envelope_initial = value >> 4;
}

// Frequency bits 8-10 and the length enable; bit 7 asks for a restart.
template <class Channel> bool write_frequency_high(Channel& ch, std::uint8_t value) {
    // Replaces bits 8-10 and keeps the low byte: 0x2FF with value 5 becomes 0x5FF. The restart is
    // only reported, so the caller performs it after the new frequency and length enable are
    // stored.
    ch.frequency = static_cast<std::uint16_t>((ch.frequency & 0xFF) | ((value & 7) << 8));
    ch.length_enabled = (value >> 6) & 1;
    return (value & 0x80) != 0;
}

template <class Channel> void write_frequency_low(Channel& ch, std::uint8_t value) {
    // The 0x700 mask keeps the three high bits set by the other half of the register.
    ch.frequency = static_cast<std::uint16_t>((ch.frequency & 0x700) | value);
}

void write_duty_length(SquareChannel& ch, std::uint8_t value) {
    ch.duty = value >> 6;
    // The field counts down from 64: 0 gives the longest length, 64, and 63 gives 1, so the result
    // is never 0.
    ch.length = static_cast<std::uint8_t>(64 - (value & 0x3F));
}

bool is_wave_ram(std::uint32_t offset) {
    return offset >= 0x90 && offset <= 0x9F;
}

// The offsets whose writes change channel or mixing state; SOUNDCNT_H
// (0x82-0x83) among them, so a volume or routing change reaches only the
// slots that start after it.
bool catches_up(std::uint32_t offset) {
    switch (offset) {
    case 0x60:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x68:
    case 0x69:
    case 0x6C:
    case 0x6D:
    case 0x70:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
    case 0x78:
    case 0x79:
    case 0x7C:
    case 0x7D:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x88:
    case 0x89:
        return true;
    default:
        return is_wave_ram(offset);
    }
}

} // namespace

// Catching up comes first so that sound due before this write is still made with the old state.
// Offsets without a case fall to the default, where anything outside wave RAM is ignored; that
// includes single bytes sent to the FIFOs.
void GbaApu::write8(std::uint32_t offset, std::uint8_t value) {
    if (catches_up(offset))
        catch_up();
    switch (offset) {
    case 0x60:
        square1.sweep_shift = value & 7;
        square1.sweep_decrease = (value >> 3) & 1;
        square1.sweep_time = (value >> 4) & 7;
        break;
    case 0x62:
        write_duty_length(square1, value);
        break;
    case 0x63:
        write_envelope(square1, value);
        break;
    case 0x64:
        write_frequency_low(square1, value);
        break;
    case 0x65:
        if (write_frequency_high(square1, value))
            restart_square1();
        break;
    case 0x68:
        write_duty_length(square2, value);
        break;
    case 0x69:
        write_envelope(square2, value);
        break;
    case 0x6C:
        write_frequency_low(square2, value);
        break;
    case 0x6D:
        if (write_frequency_high(square2, value))
            restart_square2();
        break;
    case 0x70:
        wave.two_banks = (value >> 5) & 1;
        wave.bank_select = (value >> 6) & 1;
        wave.dac_enabled = (value >> 7) & 1;
        // Switching the DAC off stops the channel at once. Switching it on only sets the flag; the
        // channel is started by the restart bit at 0x75.
        if (!wave.dac_enabled)
            wave.enabled = 0;
        break;
    case 0x72:
        // Ranges from 1 to 256, one more than a byte can hold, hence the wider type.
        wave.length = static_cast<std::uint16_t>(256 - value);
        break;
    case 0x73:
        wave.volume_code = (value >> 5) & 3;
        wave.force_75 = (value >> 7) & 1;
        break;
    case 0x74:
        write_frequency_low(wave, value);
        break;
    case 0x75:
        if (write_frequency_high(wave, value))
            restart_wave();
        break;
    case 0x78:
        noise.length = static_cast<std::uint8_t>(64 - (value & 0x3F));
        break;
    case 0x79:
        write_envelope(noise, value);
        break;
    case 0x7C:
        noise.divisor_code = value & 7;
        noise.width_7 = (value >> 3) & 1;
        noise.shift = value >> 4;
        break;
    case 0x7D:
        noise.length_enabled = (value >> 6) & 1;
        // The length enable above is stored before the restart, the same order as for the other
        // channels.
        if (value & 0x80)
            restart_noise();
        break;
    case 0x80:
        volume_lo = value & 7;
        volume_hi = (value >> 4) & 7;
        break;
    case 0x81:
        // The low nibble holds one side's four channel enables and the high nibble the other's,
        // with the same channel order in both.
        for (std::uint32_t n = 0; n < 4; ++n) {
            side_enable_lo[n] = (value >> n) & 1;
            side_enable_hi[n] = (value >> (4 + n)) & 1;
        }
        break;
    case 0x82:
        // This byte carries the PSG ratio and both FIFO volumes; the FIFO routing sits in the next
        // byte, so a bytewise write changes only one of the two groups.
        psg_ratio = value & 3;
        fifo_control[0].full_volume = (value >> 2) & 1;
        fifo_control[1].full_volume = (value >> 3) & 1;
        break;
    case 0x83:
        // The low nibble belongs to FIFO 0 and the high one to FIFO 1. With 0xB0, FIFO 1 gets both
        // sides enabled, timer 0 and a clear, while FIFO 0 has both sides switched off.
        for (std::uint32_t f = 0; f < 2; ++f) {
            const std::uint8_t bits = static_cast<std::uint8_t>(value >> (4 * f));
            fifo_control[f].enable_bit_lo = bits & 1;
            fifo_control[f].enable_bit_hi = (bits >> 1) & 1;
            fifo_control[f].timer_select = (bits >> 2) & 1;
            // Bit 3 is a one-time action and is not stored, so each write with it set empties the
            // queue again.
            if (bits & 8)
                fifo[f].clear();
        }
        break;
    case 0x84:
        master_enabled = (value >> 7) & 1;
        // Switching off stops the four PSG channels but keeps their settings and the FIFO
        // contents. Switching back on does not revive them; each needs its own restart.
        if (!master_enabled) {
            square1.enabled = 0;
            square2.enabled = 0;
            wave.enabled = 0;
            noise.enabled = 0;
        }
        break;
    case 0x88:
        // Merges the new half with the current other half. A 16-bit write therefore passes through
        // set_soundbias twice, first with the new low byte and the old high byte.
        set_soundbias(static_cast<std::uint16_t>((soundbias & 0xFF00) | value));
        break;
    case 0x89:
        set_soundbias(static_cast<std::uint16_t>((soundbias & 0x00FF) | (value << 8)));
        break;
    default:
        // The CPU writes to the bank that is not playing.
        if (is_wave_ram(offset))
            wave.wave_ram[(wave.bank_select ? 0u : 16u) + (offset - 0x90)] = value;
        break;
    }
}

void GbaApu::write16(std::uint32_t offset, std::uint16_t value) {
    // Low byte first matters: a write to 0x64 must store the low frequency bits before the byte at
    // 0x65 can restart the channel with them.
    write8(offset, static_cast<std::uint8_t>(value));
    write8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

// Only whole words enter the FIFOs, and a push needs no catch-up: the new
// word plays at the next timer overflow.
void GbaApu::write32(std::uint32_t offset, std::uint32_t value) {
    if (offset == 0xA0) {
        fifo[0].push(value);
        return;
    }
    if (offset == 0xA4) {
        fifo[1].push(value);
        return;
    }
    // Goes in ascending order, so one word can set a channel's length and envelope at 0x68 and
    // 0x69 before later bytes act.
    for (std::uint32_t i = 0; i < 4; ++i)
        write8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace gba

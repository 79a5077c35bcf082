// The shadow mixer is not built yet: the sound driver's views are kept for it,
// nothing arms it, and a slot it would take over is mixed the plain way.
#include "gba/apu/apu.hpp"

namespace gba {

void GbaApu::arm_mp2k_shadow(const std::vector<Mp2kDriverMatch>& matches, const std::uint8_t* rom,
                             std::size_t rom_size, const std::uint8_t* ewram,
                             std::size_t ewram_size, const std::uint8_t* iwram,
                             std::size_t iwram_size, bool default_on) {
    Mp2kViews views{};
    for (const Mp2kDriverMatch& m : matches) {
        if (views.candidate_count == 4)
            break;
        views.candidates[views.candidate_count++] = m;
    }
    views.rom = rom;
    views.rom_size = rom_size;
    views.ewram = ewram;
    views.ewram_size = ewram_size;
    views.iwram = iwram;
    views.iwram_size = iwram_size;
    views.default_on = default_on;
    mp2k_views = views;
}

// The one place the shadow mixer will take over a slot's direct sound.
std::int16_t GbaApu::mix_shadow_slot(std::uint32_t slot, ApuChannelTap* tap) {
    return mix_psg_sample(slot, true, tap);
}

} // namespace gba

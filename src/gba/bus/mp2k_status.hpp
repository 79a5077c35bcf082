// The pieces of the sound driver's status object (GbaBus::mp2k_describe_json),
// each formatted into a small buffer and appended.
#pragma once

#include <cstdint>
#include <string>

namespace gba {

struct Mp2kJsonHeader {
    std::uint32_t sound_info, ident, master_vol, reverb, max_chans, pcm_freq, spv;
};

struct Mp2kJsonChannel {
    int ch;
    bool active;
    std::uint32_t status, type, vol_r, vol_l, env, count, freq, wav;
    bool wav_region_ok, wav_hdr_ok;
    std::uint32_t wav_size, wav_loop;
    bool loop, corrupt;
};

// The whole object when SoundInfo's pointer `p` lies outside RAM.
void mp2k_json_not_live(std::string& out, std::uint32_t p);
void mp2k_json_header(std::string& out, const Mp2kJsonHeader& h);
void mp2k_json_channel(std::string& out, const Mp2kJsonChannel& c);
void mp2k_json_close(std::string& out, bool any_corrupt);

} // namespace gba

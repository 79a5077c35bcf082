// The sound driver's state as JSON for diagnostics: SoundInfo's header and
// all twelve channel records, each channel checked for a wave that the
// driver could not play. Read through the bus, as the guest sees it.
#include <cstdarg>
#include <cstdio>

#include "gba/bus/bus.hpp"
#include "gba/bus/mp2k_status.hpp"

namespace gba {
namespace {

constexpr std::uint32_t kSoundInfoPointer = 0x03007FF0;
constexpr std::uint32_t kIdentRunning = 0x68736D54; // "Tmsh"
constexpr std::uint32_t kRecordsAt = 80;
constexpr std::uint32_t kRecordSize = 64;
constexpr std::uint32_t kChannels = 12;
constexpr std::uint32_t kMaxWaveSize = 1u << 24;

// Looks at the top byte only, so EWRAM and IWRAM mirrors pass too.
bool in_ram(std::uint32_t address) {
    const std::uint32_t region = address >> 24;
    return region == 0x02 || region == 0x03;
}

bool in_rom(std::uint32_t address) {
    const std::uint32_t region = address >> 24;
    return region >= 0x08 && region <= 0x0D;
}

const char* json_bool(bool b) {
    return b ? "true" : "false";
}

// Declared apart from its definition because GCC doesn't accept the attribute on a definition; it
// lets the compiler check the arguments against the format.
void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// No piece reaches 256 characters.
void append(std::string& out, const char* format, ...) {
    // vsnprintf cuts off what doesn't fit, which would leave broken JSON. The channel record comes
    // closest, at up to 251 characters with its byte fields at 255, so a new field there needs a
    // larger buffer.
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

} // namespace

void mp2k_json_not_live(std::string& out, std::uint32_t p) {
    append(out,
           "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08x out of "
           "RAM\",\"sound_info\":%u}",
           p, p);
}

void mp2k_json_header(std::string& out, const Mp2kJsonHeader& h) {
    append(out,
           "{\"ok\":true,\"sound_info\":%u,\"ident\":%u,\"live\":%s,\"master_vol\":%u,"
           "\"reverb\":%u,\"max_chans\":%u,\"pcm_freq\":%u,\"spv\":%u,\"channels\":[",
           h.sound_info, h.ident, json_bool(h.ident == kIdentRunning), h.master_vol, h.reverb,
           h.max_chans, h.pcm_freq, h.spv);
}

// The comma goes before every record except channel 0, so channel 0 has to be written first.
void mp2k_json_channel(std::string& out, const Mp2kJsonChannel& c) {
    append(out,
           "%s{\"ch\":%d,\"active\":%s,\"status\":%u,\"type\":%u,\"vol_r\":%u,\"vol_l\":%u,"
           "\"env\":%u,\"count\":%u,\"freq\":%u,\"wav\":%u,\"wav_region_ok\":%s,"
           "\"wav_hdr_ok\":%s,\"wav_size\":%u,\"wav_loop\":%u,\"loop\":%s,\"corrupt\":%s}",
           c.ch == 0 ? "" : ",", c.ch, json_bool(c.active), c.status, c.type, c.vol_r, c.vol_l,
           c.env, c.count, c.freq, c.wav, json_bool(c.wav_region_ok), json_bool(c.wav_hdr_ok),
           c.wav_size, c.wav_loop, json_bool(c.loop), json_bool(c.corrupt));
}

void mp2k_json_close(std::string& out, bool any_corrupt) {
    append(out, "],\"any_corrupt\":%s}", json_bool(any_corrupt));
}

// Appends one complete object to out: either the short not-live form, or the header, the channel
// records and the closing piece, in that order, since the header leaves the array open.
void GbaBus::mp2k_describe_json(std::string& out) {
    const std::uint32_t p = read32(kSoundInfoPointer);
    if (!in_ram(p)) {
        mp2k_json_not_live(out, p);
        return;
    }
    Mp2kJsonHeader h{};
    h.sound_info = p;
    // A different ident only makes "live" false; the channels are still read and written.
    h.ident = read32(p);
    h.reverb = read8(p + 5) & 0x7F;
    const std::uint32_t chans = read8(p + 6);
    // Clamps the reported count to 1-12: 0 becomes 1 and 15 becomes 12. The loop below ignores it
    // and covers every record.
    h.max_chans = chans == 0 ? 1 : (chans > kChannels ? kChannels : chans);
    h.master_vol = read8(p + 7) & 0x0F;
    h.spv = read32(p + 16);
    h.pcm_freq = read32(p + 20);
    mp2k_json_header(out, h);

    bool any_corrupt = false;
    for (std::uint32_t ch = 0; ch < kChannels; ++ch) {
        // Channel 2 starts at p + 80 + 128 = p + 208.
        const std::uint32_t r = p + kRecordsAt + kRecordSize * ch;
        Mp2kJsonChannel c{};
        c.ch = static_cast<int>(ch);
        c.status = read8(r);
        c.type = read8(r + 1);
        c.vol_r = read8(r + 2);
        c.vol_l = read8(r + 3);
        c.env = read8(r + 9);
        c.count = read32(r + 24);
        c.freq = read32(r + 32);
        c.wav = read32(r + 36);
        // Any bit of 0xC7 makes the channel active; a status of 0x08 alone does not.
        c.active = (c.status & 0xC7) != 0;
        c.wav_region_ok = in_ram(c.wav) || in_rom(c.wav);
        // The wave header is read only through a pointer into RAM or ROM. Otherwise its fields
        // keep the zeros and false values from the initializer.
        if (c.wav_region_ok) {
            const std::uint32_t flags = read16(c.wav + 2);
            c.wav_loop = read32(c.wav + 8);
            c.wav_size = read32(c.wav + 12);
            // An empty wave, one above 16 MiB or one whose loop start lies past its size fails; a
            // loop start equal to the size passes.
            c.wav_hdr_ok =
                c.wav_size >= 1 && c.wav_size <= kMaxWaveSize && c.wav_size >= c.wav_loop;
            // True when either of the top two flag bits is set.
            c.loop = flags > 0x3FFF;
        }
        // A range check by region on wave address plus count: 0x08001000 with a count of
        // 0x10000000 gives 0x18001000, which fails.
        const std::uint32_t end = c.wav + c.count;
        const bool end_ok = in_ram(end) || in_rom(end);
        // Only active channels whose low three type bits are zero are judged; for other types the
        // wave fields are reported but never count as corrupt.
        c.corrupt = c.active && (c.type & 7) == 0 && (!c.wav_region_ok || !c.wav_hdr_ok || !end_ok);
        any_corrupt = any_corrupt || c.corrupt;
        mp2k_json_channel(out, c);
    }
    mp2k_json_close(out, any_corrupt);
}

} // namespace gba

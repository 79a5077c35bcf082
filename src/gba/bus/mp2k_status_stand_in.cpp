// The sound driver's status for diagnostics. Only the answer for a SoundInfo
// pointer outside RAM is built so far; inside RAM it says {"ok":false}.
#include <cstdio>

#include "gba/bus/bus.hpp"

namespace gba {
namespace {

constexpr std::uint32_t kSoundInfoPointer = 0x03007FF0;

bool in_ram(std::uint32_t address) {
    const std::uint32_t region = address >> 24;
    return region == 0x02 || region == 0x03;
}

} // namespace

void GbaBus::mp2k_describe_json(std::string& out) {
    const std::uint32_t p = read32(kSoundInfoPointer);
    if (in_ram(p)) {
        out += "{\"ok\":false}";
        return;
    }
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08x out of "
                  "RAM\",\"sound_info\":%u}",
                  static_cast<unsigned>(p), static_cast<unsigned>(p));
    out += buf;
}

} // namespace gba

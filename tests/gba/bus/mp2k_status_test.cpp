// The sound driver's status object as far as it is built: the answer for a
// SoundInfo pointer outside RAM, appended to what the string holds.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"

namespace {

TEST(Mp2kStatus, PointerOutsideRamGivesTheNotLiveObject) {
    struct Case {
        std::uint32_t pointer;
        const char* want;
    };
    const Case cases[] = {
        {0x00000000, "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 out of "
                     "RAM\",\"sound_info\":0}"},
        {0x08001234, "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x08001234 out of "
                     "RAM\",\"sound_info\":134222388}"},
        {0x04000000, "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x04000000 out of "
                     "RAM\",\"sound_info\":67108864}"},
        {0x02000000, "{\"ok\":false}"},
        {0x03007E00, "{\"ok\":false}"},
    };
    const auto bus = std::make_unique<gba::GbaBus>();
    for (const Case& c : cases) {
        bus->write32(0x03007FF0, c.pointer);
        std::string out = "m4a=";
        bus->mp2k_describe_json(out);
        EXPECT_EQ(out, std::string("m4a=") + c.want) << "pointer 0x" << std::hex << c.pointer;
    }
}

} // namespace

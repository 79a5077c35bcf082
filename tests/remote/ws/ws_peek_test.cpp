// The diagnostics' guest memory peek, and what the sidecar answers when no
// switch armed it.
#include <gtest/gtest.h>

#include <memory>

#include "gba/bus/bus.hpp"
#include "remote/ws_probe.hpp"

namespace halvane {
namespace {

TEST(WsPeek, HalvesComeOnlyFromWorkRamAndVram) {
    auto bus = std::make_unique<gba::GbaBus>();
    // Every marked byte is different, and its high digit tells the place: 1 and 2 for the ends of
    // ewram, 3 for the end of iwram, 4 and 5 for vram.
    for (std::uint32_t i = 0; i < 4; ++i) {
        bus->ewram[i] = static_cast<std::uint8_t>(0x11 + i);
        bus->ewram[gba::kEwramSize - 4 + i] = static_cast<std::uint8_t>(0x21 + i);
        bus->iwram[gba::kIwramSize - 4 + i] = static_cast<std::uint8_t>(0x31 + i);
        bus->vram[0x18000 - 4 + i] = static_cast<std::uint8_t>(0x41 + i);
        bus->vram[i] = static_cast<std::uint8_t>(0x51 + i);
    }
    struct Case {
        std::uint32_t address, want;
    };
    // Each 16-bit half is looked up on its own and reads 0 outside the areas. At 0x0203FFFE only
    // the low half is inside, giving 0x00002423; at 0x01FFFFFE only the high half is, giving
    // 0x12110000. The last address also wraps past 32 bits for its high half.
    const Case cases[] = {
        {0x02000000, 0x14131211}, {0x0203FFFC, 0x24232221}, {0x0203FFFE, 0x00002423},
        {0x03007FFC, 0x34333231}, {0x03007FFE, 0x00003433}, {0x06017FFC, 0x44434241},
        {0x06017FFE, 0x00004443}, {0x06000000, 0x54535251}, {0x01FFFFFE, 0x12110000},
        {0x02FFFFFE, 0x00000000}, {0x08000000, 0x00000000}, {0x06018000, 0x00000000},
        {0x04000000, 0x00000000}, {0xFFFFFFFE, 0x00000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ws_peek_u32(*bus, c.address), c.want) << std::hex << c.address;
}

TEST(WsPeek, SidecarUnarmedAnswersNothing) {
    // A marker value: a provider that answers false must leave the caller's entry untouched.
    std::uint16_t entry = 0x1234;
    EXPECT_FALSE(ws_sidecar_armed());
    EXPECT_FALSE(ws_sidecar_tile_provider(1, -8, 0, &entry));
    EXPECT_FALSE(ws_sidecar_provider_c(1, -8, 0, &entry));
    EXPECT_EQ(entry, 0x1234);
    ws_sidecar_sync();
    ws_sidecar_frame();
    EXPECT_EQ(ws_sidecar_stats().syncs, 0u);
    EXPECT_FALSE(ws_sidecar_write_report("/tmp/never-written.txt", 0));
}

} // namespace
} // namespace halvane

// The sound driver's status object, read through the bus from hand-filled
// IWRAM and ROM, appended to what the string holds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gba/bus/bus.hpp"

namespace {

// Where the tests build the driver's status block. The bus finds it through the pointer stored at
// 0x03007FF0.
constexpr std::uint32_t kInfo = 0x03001000;

// A null, a ROM and an IO pointer are each refused before any field is read through them. The
// reason shows the pointer in hex and sound_info repeats it in decimal: 0x08001234 is 134222388.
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
    };
    const auto bus = std::make_unique<gba::GbaBus>();
    for (const Case& c : cases) {
        bus->write32(0x03007FF0, c.pointer);
        // The prefix must survive, as the call appends to the string and does not replace it.
        std::string out = "m4a=";
        bus->mp2k_describe_json(out);
        EXPECT_EQ(out, std::string("m4a=") + c.want) << "pointer 0x" << std::hex << c.pointer;
    }
}

// Builds a running driver block in IWRAM and one sound wave in ROM. Two header bytes carry extra
// bits that the dump must drop: 0x85 at offset 5 reads as reverb 5, and 0x1F at offset 7 as master
// volume 15.
class Mp2kStatusLive : public ::testing::Test {
protected:
    void SetUp() override {
        bus = std::make_unique<gba::GbaBus>();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        bus->write32(0x03007FF0, kInfo);
        bus->write32(kInfo, 0x68736D54);
        bus->write8(kInfo + 5, 0x85);
        bus->write8(kInfo + 6, 5);
        bus->write8(kInfo + 7, 0x1F);
        bus->write32(kInfo + 16, 77);
        bus->write32(kInfo + 20, 13379);
        // A good looping ROM wave of 1,000 samples from 0x08000100.
        put_rom16(0x100 + 2, 0x4000);
        // Offset 8 of the wave header is the loop start and offset 12 the sample count, reported
        // as wav_loop and wav_size.
        put_rom32(0x100 + 8, 10);
        put_rom32(0x100 + 12, 1000);
    }
    // Writes straight into the vector, because a ROM write through the bus is counted as unmapped.
    // The bytes are copied in host order.
    void put_rom16(std::size_t at, std::uint16_t v) { std::memcpy(rom.data() + at, &v, 2); }
    void put_rom32(std::size_t at, std::uint32_t v) { std::memcpy(rom.data() + at, &v, 4); }
    // Channel records are 64 bytes each and start 80 bytes into the block, so channel 3 is at
    // 0x03001000 + 0x50 + 0xC0 = 0x03001110. Every field the tests vary is rewritten on each call,
    // so a record can be reused.
    void channel(std::uint32_t ch, std::uint8_t status, std::uint8_t type, std::uint32_t wave,
                 std::uint32_t count = 16) {
        const std::uint32_t r = kInfo + 80 + 64 * ch;
        bus->write8(r, status);
        bus->write8(r + 1, type);
        bus->write8(r + 2, 200);
        bus->write8(r + 3, 100);
        bus->write8(r + 9, 64);
        bus->write32(r + 24, count);
        bus->write32(r + 32, 0x1234);
        bus->write32(r + 36, wave);
    }
    // Parses with exceptions off: malformed output becomes a discarded value, and the failure
    // prints the raw text.
    nlohmann::json dump() {
        std::string out;
        bus->mp2k_describe_json(out);
        nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << out;
        return j;
    }

    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(0x1000);
    std::unique_ptr<gba::GbaBus> bus;
};

// The block says 5 channels, yet the dump lists all twelve; max_chans is reported but does not
// shorten the array. Channel 11 was never filled, so its zero status reads as inactive.
TEST_F(Mp2kStatusLive, HeaderAndTwelveChannels) {
    channel(0, 0x83, 0x00, 0x08000100);
    const nlohmann::json j = dump();
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["live"], true);
    EXPECT_EQ(j["sound_info"], kInfo);
    EXPECT_EQ(j["ident"], 0x68736D54u);
    EXPECT_EQ(j["reverb"], 5);
    EXPECT_EQ(j["max_chans"], 5);
    EXPECT_EQ(j["master_vol"], 15);
    EXPECT_EQ(j["spv"], 77);
    EXPECT_EQ(j["pcm_freq"], 13379);
    ASSERT_EQ(j["channels"].size(), 12u);
    const nlohmann::json& c = j["channels"][0];
    EXPECT_EQ(c["ch"], 0);
    EXPECT_EQ(c["active"], true);
    EXPECT_EQ(c["status"], 0x83);
    EXPECT_EQ(c["vol_r"], 200);
    EXPECT_EQ(c["vol_l"], 100);
    EXPECT_EQ(c["env"], 64);
    EXPECT_EQ(c["count"], 16);
    EXPECT_EQ(c["freq"], 0x1234);
    EXPECT_EQ(c["wav"], 0x08000100u);
    EXPECT_EQ(c["wav_region_ok"], true);
    EXPECT_EQ(c["wav_hdr_ok"], true);
    EXPECT_EQ(c["wav_size"], 1000);
    EXPECT_EQ(c["wav_loop"], 10);
    EXPECT_EQ(c["loop"], true);
    EXPECT_EQ(c["corrupt"], false);
    EXPECT_EQ(j["channels"][11]["ch"], 11);
    EXPECT_EQ(j["channels"][11]["active"], false);
    EXPECT_EQ(j["any_corrupt"], false);
}

// With the other ident value, live turns false but the header and channels are still dumped,
// unlike the bad-pointer case. The channel count is held between 1 and 12, so 0 shows as 1 and 13
// as 12.
TEST_F(Mp2kStatusLive, StoppedDriverAndChannelCountLimits) {
    bus->write32(kInfo, 0x68736D53);
    for (const auto& [byte, shown] : {std::pair{0, 1}, std::pair{12, 12}, std::pair{13, 12}}) {
        bus->write8(kInfo + 6, static_cast<std::uint8_t>(byte));
        const nlohmann::json j = dump();
        EXPECT_EQ(j["live"], false);
        EXPECT_EQ(j["max_chans"], shown) << "byte " << byte;
        EXPECT_EQ(j["channels"].size(), 12u);
    }
}

// A channel is corrupt only if it is active, has a PCM type (0 and 8 here), and its wave lies in a
// bad region, has a bad header or runs out of range. The header at 0x08000200 is all zeros. A
// count of 0x06000000 from 0x08000100 reaches at least 0x0E000100, beyond the ROM windows.
TEST_F(Mp2kStatusLive, CorruptChannels) {
    struct Case {
        const char* what;
        std::uint8_t status;
        std::uint8_t type;
        std::uint32_t wave;
        std::uint32_t count;
        bool region_ok;
        bool corrupt;
    };
    const Case cases[] = {
        {"inactive with a garbage wave", 0x00, 0x00, 0xDEADBEEF, 16, false, false},
        {"active with a garbage wave", 0x03, 0x00, 0xDEADBEEF, 16, false, true},
        {"type 8 counts as PCM", 0x03, 0x08, 0x05000000, 16, false, true},
        {"type 1 never corrupt", 0x03, 0x01, 0xDEADBEEF, 16, false, false},
        {"type 0x0C never corrupt", 0x03, 0x0C, 0xDEADBEEF, 16, false, false},
        {"bad header", 0x03, 0x00, 0x08000200, 16, true, true},
        {"good wave, end past ROM", 0x03, 0x00, 0x08000100, 0x06000000, true, true},
        {"good wave in IWRAM", 0x03, 0x00, 0x03002000, 16, true, false},
    };
    // The IWRAM wave: 8 samples, not looping.
    bus->write32(0x03002000 + 12, 8);
    // Only channel 3 is ever filled, so any_corrupt has to match its flag. The wave in IWRAM stays
    // in place for all the cases.
    for (const Case& c : cases) {
        channel(3, c.status, c.type, c.wave, c.count);
        const nlohmann::json j = dump();
        const nlohmann::json& ch = j["channels"][3];
        EXPECT_EQ(ch["wav_region_ok"], c.region_ok) << c.what;
        EXPECT_EQ(ch["corrupt"], c.corrupt) << c.what;
        EXPECT_EQ(j["any_corrupt"], c.corrupt) << c.what;
        // With a bad region the wave fields must be 0 and false, so the dump never shows values
        // taken from a garbage address.
        if (!c.region_ok) {
            EXPECT_EQ(ch["wav_hdr_ok"], false) << c.what;
            EXPECT_EQ(ch["wav_size"], 0) << c.what;
            EXPECT_EQ(ch["wav_loop"], 0) << c.what;
            EXPECT_EQ(ch["loop"], false) << c.what;
        }
    }
}

} // namespace

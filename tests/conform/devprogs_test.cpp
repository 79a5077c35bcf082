// Each device program runs to its verdict on the in-process machine; a save
// program runs a second time on the battery image the first run left.
#include "conform/device_machine.hpp"
#include "support/bios_files.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace halvane::test {
namespace {

constexpr std::uint64_t kMaxCycles = 600ull * 280896; // ten seconds of machine time
constexpr std::uint32_t kKeyRequest = 0x0203FE00;     // keys_halt asks for keys here

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Loads `program`, runs it to "DONE" and checks the verdict: results block
// and picture. `run` is the save run the program must report, 0 for none.
void expect_pass(DeviceMachine& m, const std::string& program, std::uint32_t run = 0) {
    const std::string error = m.run_until_done(kMaxCycles);
    ASSERT_EQ(error, "") << program;
    ASSERT_GE(m.result_count(), 4u) << program << ": results block too short";
    EXPECT_EQ(m.result(0), 0u) << program << ": case " << hex(m.result(0)) << " got "
                               << hex(m.result(1)) << ", expected " << hex(m.result(2)) << " ("
                               << m.result(3) << " checks ran)";
    EXPECT_GT(m.result(3), 0u) << program << ": no checks ran";
    if (run != 0) {
        ASSERT_GE(m.result_count(), 5u) << program;
        EXPECT_EQ(m.result(4), run) << program << ": save run";
    }
    if (m.result(0) == 0) {
        EXPECT_EQ(picture_is_pass(m.ppu()), "") << program;
    }
}

DeviceMachine* load(DeviceMachine& m, const std::string& program) {
    std::string error;
    if (!m.load(gba_program(program), &error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return &m;
}

class DeviceProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(DeviceProgram, PassesOnTheInterpreter) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const std::string program = GetParam();
    DeviceMachine m;
    ASSERT_TRUE(load(m, program));
    expect_pass(m, program);
}

INSTANTIATE_TEST_SUITE_P(Programs, DeviceProgram,
                         ::testing::Values("irq.gba", "timers.gba", "dma.gba", "rtc-clock.gba"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n.substr(0, n.find_first_of(".-"));
                         });

TEST(DevicePrograms, KeysAndHalt) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    DeviceMachine m;
    ASSERT_TRUE(load(m, "keys_halt.gba"));
    // The program's key requests become the automation keys (active low).
    m.on_step = [](gba::GbaBus& bus) {
        const std::uint32_t want = bus.read32(kKeyRequest) & 0x3FF;
        bus.io.set_automation_keys(static_cast<std::uint16_t>(~want & 0x3FF));
    };
    expect_pass(m, "keys_halt.gba");
}

class SaveProgram : public ::testing::TestWithParam<std::pair<const char*, gba::SaveType>> {};

TEST_P(SaveProgram, SecondRunReadsWhatTheFirstWrote) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const std::string program = GetParam().first;
    DeviceMachine first;
    ASSERT_TRUE(load(first, program));
    ASSERT_EQ(first.save_type(), GetParam().second) << program;
    expect_pass(first, program, 1);
    const std::vector<std::uint8_t> image = first.export_save();
    ASSERT_FALSE(image.empty());

    DeviceMachine second;
    ASSERT_TRUE(load(second, program));
    ASSERT_TRUE(second.load_save(image)) << program << ": " << image.size() << " bytes";
    expect_pass(second, program, 2);
    EXPECT_EQ(second.export_save(), image) << program << ": the second run changed the chip";
}

// A battery file that carries the run marker but not the pattern: the second
// run must say so, in the results block and on the screen.
TEST(DevicePrograms, SecondRunReportsADamagedSave) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    DeviceMachine m;
    ASSERT_TRUE(load(m, "save-sram.gba"));
    std::vector<std::uint8_t> image(32768, 0xFF);
    image[0x10] = 0x5A; // the program's run marker
    ASSERT_TRUE(m.load_save(image));
    ASSERT_EQ(m.run_until_done(kMaxCycles), "");
    EXPECT_EQ(m.result(4), 2u) << "the run the program took this for";
    constexpr std::uint32_t kFirstPatternCheck = 0x201;
    EXPECT_EQ(m.result(0), kFirstPatternCheck);
    EXPECT_EQ(m.result(1), 0xFFu) << "got: the first byte of the pattern, erased";
    EXPECT_EQ(picture_shows_failed_case(m.ppu(), m.result(0)), "");
}

INSTANTIATE_TEST_SUITE_P(Chips, SaveProgram,
                         ::testing::Values(std::pair{"save-sram.gba", gba::kSaveSram},
                                           std::pair{"save-flash64.gba", gba::kSaveFlash64},
                                           std::pair{"save-flash128.gba", gba::kSaveFlash128},
                                           std::pair{"save-eeprom.gba", gba::kSaveEeprom}),
                         [](const auto& info) {
                             std::string n = info.param.first;
                             return n.substr(5, n.find('.') - 5);
                         });

} // namespace
} // namespace halvane::test

// The public programs through the Zethport executable as a user runs it:
// headless, every instruction on the reference interpreter, once with each
// BIOS backend, the battery save in a temporary folder. The dumped picture
// must read "All tests passed": it is compared with the golden pass picture
// (the same for every public program) by light and dark pixels, so the exact
// colour conversion does not matter.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "remote/image_files.hpp"
#include "support/bios_files.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

constexpr int kFrames = 300;

struct PublicProgram {
    const char* name;
    const char* path; // under the public test folder
    const char* sha1;
    const char* known_failure; // why it cannot pass yet, or null
};

constexpr PublicProgram kPrograms[] = {
    {"arm", "gba-tests/arm/arm.gba", "753d7f40f50735bf13faab215cf9268f76cf9065", nullptr},
    {"thumb", "gba-tests/thumb/thumb.gba", "bdcf58182e9a99b388acba5fbca87ac31e8f58eb", nullptr},
    {"memory", "gba-tests/memory/memory.gba", "5f989b9a4017f16a431f76fd78a95e9799aa8fca", nullptr},
    {"bios", "gba-tests/bios/bios.gba", "a65b88f609aa3488add7fe331792f1e3ba3372b2", nullptr},
    {"none", "gba-tests/save/none.gba", "6ea4c58075159aa51c1feecd04f17efe3050b70a", nullptr},
    {"sram", "gba-tests/save/sram.gba", "4fc95dc85cb68fdbc04c6689c9d62329582a1856", nullptr},
    {"flash64", "gba-tests/save/flash64.gba", "354fe3dba476b54b869cb44aeb6968fdd72dabd3", nullptr},
    {"flash128", "gba-tests/save/flash128.gba", "9396b0525ae548e524d50cd6c48ea3e15b092504",
     nullptr},
};

// Light (1) or dark (0) per pixel, by the sum of the channels.
std::vector<std::uint8_t> light_and_dark(const DecodedImage& image) {
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::uint8_t* p = image.rgb.data() + 3 * i;
        bits[i] = p[0] + p[1] + p[2] >= 3 * 128 ? 1 : 0;
    }
    return bits;
}

// "" when both pictures have the same light and dark pixels, else how many
// differ and where the first is.
std::string compare_light_and_dark(const DecodedImage& want, const DecodedImage& got) {
    if (want.width != got.width || want.height != got.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) +
               ", golden " + std::to_string(want.width) + "x" + std::to_string(want.height);
    const std::vector<std::uint8_t> a = light_and_dark(want), b = light_and_dark(got);
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && differ++ == 0)
            first = i;
    if (differ == 0)
        return "";
    return std::to_string(differ) + " pixels differ in light and dark, first at (" +
           std::to_string(first % want.width) + ", " + std::to_string(first / want.width) +
           "): golden " + (a[first] ? "light" : "dark") + ", got " + (b[first] ? "light" : "dark");
}

struct Case {
    const PublicProgram* program;
    bool software_bios;
};

class Headless : public ::testing::TestWithParam<Case> {};

TEST_P(Headless, ShowsAllTestsPassed) {
    HALVANE_REQUIRE_TESTROMS();
    HALVANE_REQUIRE_BIOS_IMAGE();
    const PublicProgram& p = *GetParam().program;
    TempDir dir;
    const std::string png = dir.file("out.png");
    const ZethportRun run =
        run_zethport(dir,
                     {"--rom", testroms_dir() + "/" + p.path, "--rom-sha1", p.sha1, "--bios",
                      bios_image_path(), "--save-path", dir.file(std::string(p.name) + ".sav"),
                      GetParam().software_bios ? "--bios-hle" : "--no-bios-hle", "--no-window",
                      "--frames", std::to_string(kFrames), "--dump-png", png},
                     {"HALVANE_FORCE_INTERP=1"});
    ASSERT_EQ(run.exit_code, 0) << describe(run);
    const DecodedImage got = decode_png(png);
    ASSERT_TRUE(got.ok) << png << ": " << got.error << "\n" << describe(run);
    const std::string golden = std::string(CONFORM_GOLDEN_DIR) + "/all_tests_passed.png";
    const DecodedImage want = decode_png(golden);
    ASSERT_TRUE(want.ok) << golden << ": " << want.error;
    const std::string differ = compare_light_and_dark(want, got);
    if (!differ.empty() && p.known_failure != nullptr)
        GTEST_SKIP() << "known failure: " << p.name << ": " << differ << " [" << p.known_failure
                     << "]";
    EXPECT_EQ(differ, "") << p.name << " against " << golden;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const PublicProgram& p : kPrograms)
        for (const bool software : {false, true})
            all.push_back({&p, software});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Public, Headless, ::testing::ValuesIn(cases()), [](const auto& info) {
    return std::string(info.param.program->name) +
           (info.param.software_bios ? "_SoftwareBios" : "_OurBios");
});

} // namespace
} // namespace halvane::test

// Every test program through the Zethport executable as a user runs it:
// headless, once on the reference interpreter and once as the program's own
// translation, each with both BIOS backends, the battery save in a temporary
// folder. The public programs' dumped picture must read "All tests passed"
// (compared with the golden pass picture by light and dark pixels, so the
// exact colour conversion does not matter); the project's self-checking
// programs must show their pass picture; and the two ways of running a
// program must leave the same picture and the same save file.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conform/headless_run.hpp"
#include "conform/verdict_picture.hpp"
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

// How a project program's run shows its result through the executable.
enum class Shows {
    Verdict, // its verdict picture: all green for a pass
    Nothing, // only its results block, which the executable does not show: the
             // in-process suite reads it; here both ways must exit cleanly and agree
};

struct ProjectProgram {
    const char* name; // its translated shell's name
    const char* file; // among the built GBA programs
    Shows shows;
    std::uint32_t frames; // with room after its verdict, which comes within half of them
    bool save;            // a second run on the same save file reads back what the first wrote
    const char* replay;   // the key trace it is played with (HALVANE_INPUT_REPLAY), or null
    const char* known_failure;
};

constexpr ProjectProgram kProjectPrograms[] = {
    {"cpu_conformance", "cpu_conformance.gba", Shows::Verdict, 30, false, nullptr, nullptr},
    {"sys_conformance", "sys_conformance.gba", Shows::Verdict, 60, false, nullptr, nullptr},
    {"bios_calls", "bios_calls.gba", Shows::Verdict, 30, false, nullptr, nullptr},
    {"tone", "tone.gba", Shows::Nothing, 120, false, nullptr, nullptr},
    {"irq", "irq.gba", Shows::Verdict, 60, false, nullptr, nullptr},
    {"timers", "timers.gba", Shows::Verdict, 60, false, nullptr, nullptr},
    {"dma", "dma.gba", Shows::Verdict, 60, false, nullptr, nullptr},
    {"rtc", "rtc-clock.gba", Shows::Verdict, 60, false, nullptr, nullptr},
    // A+Start held over frames both ways reach waiting for them.
    {"keys_halt", "keys_halt.gba", Shows::Verdict, 240, false, "keys_halt.txt", nullptr},
    {"save_sram", "save-sram.gba", Shows::Verdict, 60, true, nullptr, nullptr},
    {"save_flash64", "save-flash64.gba", Shows::Verdict, 60, true, nullptr, nullptr},
    {"save_flash128", "save-flash128.gba", Shows::Verdict, 60, true, nullptr, nullptr},
    {"save_eeprom", "save-eeprom.gba", Shows::Verdict, 60, true, nullptr, nullptr},
};

struct Case {
    const PublicProgram* in_public; // one of the two
    const ProjectProgram* project;
    bool software_bios;
};

HeadlessProgram headless_program(const Case& c) {
    if (c.in_public != nullptr)
        return {std::string("public_") + c.in_public->name,
                testroms_dir() + "/" + c.in_public->path, c.in_public->sha1};
    const std::string rom = gba_program(c.project->file);
    return {c.project->name, rom, sha1_of(read_file(rom))};
}

DecodedImage golden_pass_picture() {
    const std::string golden = std::string(CONFORM_GOLDEN_DIR) + "/all_tests_passed.png";
    DecodedImage want = decode_png(golden);
    EXPECT_TRUE(want.ok) << golden << ": " << want.error;
    return want;
}

// "" when the run's picture shows the program passed.
std::string verdict(const Case& c, const HeadlessRun& run) {
    if (c.in_public != nullptr) {
        const std::string differ = compare_light_and_dark(golden_pass_picture(), run.picture);
        return differ.empty() ? "" : "not \"All tests passed\": " + differ;
    }
    if (c.project->shows == Shows::Nothing)
        return "";
    const RgbPicture picture{run.picture.rgb.data(), run.picture.width, run.picture.height};
    const std::string shown = verdict_shown(picture);
    return shown == "pass" ? "" : "the picture shows " + shown;
}

std::vector<std::string> replay_switch(const Case& c) {
    if (c.project == nullptr || c.project->replay == nullptr)
        return {};
    return {std::string("HALVANE_INPUT_REPLAY=") + CONFORM_INPUT_DIR + "/" + c.project->replay};
}

std::string save_progress_line(const ZethportRun& run) {
    for (const std::string& line : text_lines(run.out))
        if (line.rfind("save_loaded ", 0) == 0)
            return line;
    return "";
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.in_public != nullptr ? c.in_public->name : c.project->name) << ", "
        << backend_name(c.software_bios);
}

class Headless : public ::testing::TestWithParam<Case> {};

// One run of each way, or two on one save file for a save program; every
// run must pass, and the translated runs must leave what the forced ones left.
TEST_P(Headless, PassesEveryWayAndTheWaysAgree) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const Case& c = GetParam();
    if (c.in_public != nullptr)
        HALVANE_REQUIRE_TESTROMS();
    const HeadlessProgram program = headless_program(c);
    const std::uint32_t frames = c.in_public != nullptr ? kFrames : c.project->frames;
    const bool save_twice = c.project != nullptr && c.project->save;
    const char* known_failure =
        c.in_public != nullptr ? c.in_public->known_failure : c.project->known_failure;
    const std::string save_file = program.name + ".sav";

    std::vector<std::string> wrong;    // verdicts: a known failure excuses these
    std::vector<std::string> disagree; // the ways against each other: never excused
    DecodedImage pictures[2][2];       // [run][mode]
    std::vector<std::uint8_t> saves[2][2];
    const ShellMode modes[2] = {ShellMode::Forced, ShellMode::Translated};
    for (int m = 0; m < 2; ++m) {
        TempDir dir; // each way starts from no save file
        for (int n = 0; n < (save_twice ? 2 : 1); ++n) {
            HeadlessRun run = run_headless(dir, program, modes[m], c.software_bios, frames,
                                           save_file, replay_switch(c));
            const std::string where =
                run.where + (save_twice ? ", save run " + std::to_string(n + 1) : "");
            ASSERT_EQ(run.failure, "") << (save_twice ? "save run " + std::to_string(n + 1) : "");
            if (const std::string v = verdict(c, run); !v.empty())
                wrong.push_back(where + ": " + v);
            if (save_twice) {
                // The second run must have found the first one's file.
                const std::string loaded = save_progress_line(run.run);
                if ((n == 1) == loaded.empty())
                    wrong.push_back(where + ": " +
                                    (n == 1
                                         ? "loaded no save file"
                                         : "loaded a save file before one was written: " + loaded));
                const std::string sav = dir.file(save_file);
                if (!file_exists(sav)) {
                    wrong.push_back(where + ": wrote no save file " + sav);
                } else {
                    saves[n][m] = read_file(sav);
                    // The first run leaves its mark (0x5A at chip byte 0x10) for the second.
                    if (saves[n][m].size() <= 0x10 || saves[n][m][0x10] != 0x5A)
                        wrong.push_back(where + ": the save file does not hold the run mark 0x5A "
                                                "at byte 0x10");
                }
            }
            pictures[n][m] = std::move(run.picture);
        }
    }
    for (int n = 0; n < (save_twice ? 2 : 1); ++n) {
        const std::string run_text = save_twice ? ", save run " + std::to_string(n + 1) : "";
        if (const std::string d = compare_exactly(pictures[n][0], pictures[n][1]); !d.empty())
            disagree.push_back(program.name + run_text + ", " + backend_name(c.software_bios) +
                               ": the translated picture is not the forced one: " + d);
        if (save_twice && saves[n][0] != saves[n][1])
            disagree.push_back(program.name + run_text + ", " + backend_name(c.software_bios) +
                               ": the translated run's save file differs from the forced run's");
    }

    for (const std::string& d : disagree)
        ADD_FAILURE() << d;
    if (wrong.empty())
        return;
    std::string all;
    for (const std::string& w : wrong)
        all += "\n  " + w;
    if (known_failure != nullptr && disagree.empty())
        GTEST_SKIP() << "known failure: " << all << "\n  [" << known_failure << "]";
    ADD_FAILURE() << "wrong:" << all;
}

// The shell built for one program expects that program's digest: given
// another without --rom-sha1 it refuses it rather than run the wrong code.
TEST(TranslatedShell, RefusesAnotherProgram) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    TempDir dir;
    const ZethportRun run =
        run_shell(std::string(CONFORM_SHELL_DIR) + "/tone", dir,
                  {"--rom", gba_program("irq.gba"), "--bios", bios_image_path(), "--save-path",
                   dir.file("irq.sav"), "--no-window", "--frames", "10"},
                  {"HALVANE_STRICT_STATIC=1"});
    EXPECT_EQ(run.exit_code, 1) << describe(run);
    EXPECT_NE(run.err.find("[halvane:runtime] ROM SHA-1 mismatch: got " +
                           sha1_of(read_file(gba_program("irq.gba"))) + " expected " +
                           sha1_of(read_file(gba_program("tone.gba")))),
              std::string::npos)
        << describe(run);
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const PublicProgram& p : kPrograms)
        for (const bool software : {false, true})
            all.push_back({&p, nullptr, software});
    for (const ProjectProgram& p : kProjectPrograms)
        for (const bool software : {false, true})
            all.push_back({nullptr, &p, software});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Programs, Headless, ::testing::ValuesIn(cases()), [](const auto& info) {
    const Case& c = info.param;
    return std::string(c.in_public != nullptr ? "public_" : "") +
           (c.in_public != nullptr ? c.in_public->name : c.project->name) +
           (c.software_bios ? "_SoftwareBios" : "_OurBios");
});

} // namespace
} // namespace halvane::test

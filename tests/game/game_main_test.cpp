// The game's main body: which arguments run the launcher, and what a launcher's
// answer does to the arguments.
#include <gtest/gtest.h>

#include "game/game_main.hpp"

namespace zeth {
namespace {

using Args = std::vector<std::string>;

// Checks how the command line decides whether the launcher runs, and how the launcher's answer
// changes the arguments the game goes on with. The first tests ask the argument predicates
// directly. The later ones pass a factory to run_launcher_if_wanted or game_main_with, whose fake
// launcher records its calls in the global g_script and returns the answer set there, so each test
// resets that script first. Argument lists are compared as bracketed text, which keeps the borders
// between arguments visible.
std::string joined(const Args& args) {
    std::string out;
    for (const std::string& a : args)
        out += "[" + a + "]";
    return out;
}

TEST(GameMainLauncher, ArgumentsDecideTheLauncher) {
    struct Case {
        Args args;
        bool forces;
        bool skips;
    };
    // Options count only as whole words, so --rom=x.gba and --tcp-observe do not skip the launcher
    // although they begin like options that do. The two answers are independent: with --rom and
    // --launcher both are true.
    const Case cases[] = {
        {{"Zethport"}, false, false},
        {{"Zethport", "game.toml"}, false, false},
        {{"Zethport", "--rom", "x.gba"}, false, true},
        {{"Zethport", "--rom=x.gba"}, false, false},
        {{"Zethport", "--tcp", "5000"}, false, true},
        {{"Zethport", "--bios", "b.bin"}, false, true},
        {{"Zethport", "--frames", "3"}, false, true},
        {{"Zethport", "--no-window"}, false, true},
        {{"Zethport", "--load-state", "s"}, false, true},
        {{"Zethport", "--no-launcher"}, false, true},
        {{"Zethport", "--window"}, false, false},
        {{"Zethport", "--tcp-observe", "5000"}, false, false},
        {{"Zethport", "--rom", "x.gba", "--launcher"}, true, true},
        {{"--rom", "--launcher-x"}, false, false}, // the program name is not an argument
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli_forces_launcher(c.args), c.forces) << joined(c.args);
        EXPECT_EQ(cli_skips_launcher(c.args), c.skips) << joined(c.args);
    }
}

TEST(GameMainLauncher, PlainArrayAsksTheSameQuestion) {
    const char* const skipping[] = {"Zethport", "--tcp", "5000"};
    const char* const plain[] = {"Zethport", "--tcp-observe", "5000"};
    EXPECT_TRUE(cli_skips_launcher_argv(3, skipping));
    EXPECT_FALSE(cli_skips_launcher_argv(3, plain));
    // Moving the start by one makes --tcp the program name, so only 5000 is left to look at.
    EXPECT_FALSE(cli_skips_launcher_argv(2, skipping + 1)) << "the first entry is the program";
    // A count of 0 and a null array both have to give false without an entry being read.
    EXPECT_FALSE(cli_skips_launcher_argv(0, skipping));
    EXPECT_FALSE(cli_skips_launcher_argv(3, nullptr));
}

// The search goes past other options and their values, takes only the exact words, and ignores the
// first entry even if it is -h itself.
TEST(GameMainLauncher, HelpAnywhereAfterTheProgramName) {
    EXPECT_TRUE(cli_asks_help({"Zethport", "--rom", "x", "-h"}));
    EXPECT_TRUE(cli_asks_help({"Zethport", "--help"}));
    EXPECT_FALSE(cli_asks_help({"-h"}));
    EXPECT_FALSE(cli_asks_help({"Zethport", "--helpme"}));
}

// A scripted launcher: what it answers and how often it was asked.
struct Script {
    halvane::LauncherResult answer;
    int made = 0;
    int runs = 0;
    int destroyed = 0;
    std::string base_path;
    // Starts at -1, which is neither 0 nor 1, so a launcher that was never run cannot pass for one
    // that got either value.
    int prompt_for_rom = -1;
    bool bios_null = false;
} g_script;

// Writes everything to g_script and keeps nothing itself, because the code under test owns the
// launcher and has destroyed it by the time the test looks.
class FakeLauncher : public halvane::LauncherBackend {
public:
    ~FakeLauncher() override { ++g_script.destroyed; }
    halvane::LauncherResult run(const halvane::LauncherRequest* request) override {
        ++g_script.runs;
        // The path is copied into a string, so the check does not depend on how long the request
        // lives. Null gets a text of its own because a std::string must not be built from a null
        // pointer.
        g_script.base_path = request->base_path ? request->base_path : "(null)";
        g_script.prompt_for_rom = request->prompt_for_rom;
        g_script.bios_null = request->bios_path == nullptr;
        return g_script.answer;
    }
};

std::unique_ptr<halvane::LauncherBackend> make_fake() {
    ++g_script.made;
    return std::make_unique<FakeLauncher>();
}

// Counts the request but gives no launcher, the case of a factory that has none to offer.
std::unique_ptr<halvane::LauncherBackend> make_none() {
    ++g_script.made;
    return nullptr;
}

class GameMainLauncherRun : public ::testing::Test {
protected:
    void SetUp() override { g_script = Script{}; }
};

TEST_F(GameMainLauncherRun, PlayAppendsTheChosenFiles) {
    struct Case {
        std::string bios;
        Args expected;
    };
    const Case cases[] = {
        {"", {"Zethport", "--rom", "/r/game.gba"}},
        {"/b/bios.bin", {"Zethport", "--rom", "/r/game.gba", "--bios", "/b/bios.bin"}},
    };
    for (const Case& c : cases) {
        // Starts the counters again for each case; otherwise the second one would see two runs and
        // two destructions.
        g_script = Script{};
        g_script.answer.status = halvane::LauncherResult::kPlay;
        g_script.answer.rom = "/r/game.gba";
        // An empty BIOS path must add neither the option nor an empty value, so the first case
        // ends after the ROM.
        g_script.answer.bios = c.bios;
        Args args{"Zethport"};
        EXPECT_TRUE(run_launcher_if_wanted(args, make_fake));
        EXPECT_EQ(joined(args), joined(c.expected));
        EXPECT_EQ(g_script.runs, 1);
        EXPECT_EQ(g_script.destroyed, 1);
        EXPECT_EQ(g_script.base_path, "Zethport");
        EXPECT_EQ(g_script.prompt_for_rom, 1);
        EXPECT_TRUE(g_script.bios_null);
    }
}

// Quit returns false and leaves the arguments as they were. Through game_main_with it becomes exit
// code 0. Each of the two calls asks the launcher once, hence two runs.
TEST_F(GameMainLauncherRun, QuitEndsWithoutARun) {
    g_script.answer.status = halvane::LauncherResult::kQuit;
    Args args{"Zethport"};
    EXPECT_FALSE(run_launcher_if_wanted(args, make_fake));
    EXPECT_EQ(joined(args), "[Zethport]");
    // The name is a writable array because argv holds char pointers, which may not point to a
    // string literal.
    char name[] = "Zethport";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(game_main_with(1, argv, make_fake), 0);
    EXPECT_EQ(g_script.runs, 2);
}

TEST_F(GameMainLauncherRun, OtherAnswersLeaveTheArgumentsAlone) {
    g_script.answer.status = halvane::LauncherResult::kNone;
    // The answer carries a ROM although its status is not play. It must be ignored: the status
    // alone decides whether files are appended.
    g_script.answer.rom = "/r/game.gba";
    Args args{"Zethport", "--launcher"};
    EXPECT_TRUE(run_launcher_if_wanted(args, make_fake));
    EXPECT_EQ(joined(args), "[Zethport][--launcher]");
}

// True means that the game goes on, and it is the result both when an option skips the launcher
// and when the factory returns null.
TEST_F(GameMainLauncherRun, SkippedOrMissingLauncher) {
    Args args{"Zethport", "--rom", "x.gba"};
    EXPECT_TRUE(run_launcher_if_wanted(args, make_fake));
    EXPECT_EQ(g_script.made, 0) << "a skipping option must not build the launcher";

    Args bare{"Zethport"};
    EXPECT_TRUE(run_launcher_if_wanted(bare, make_none));
    EXPECT_EQ(g_script.made, 1);
    EXPECT_EQ(joined(bare), "[Zethport]");
}

} // namespace
} // namespace zeth

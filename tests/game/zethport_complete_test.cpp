// The built Zethport end to end, one mode at a time, each artefact it leaves
// read back the way a user's tool would: JSON by the project's reader, PNG by
// libpng, CSV by its header line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "game/zethport_control_fixture.hpp"
#include "game/zethport_runner.hpp"
#include "remote/image_files.hpp"
#include "remote/json_reader.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

std::string text_of(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The whole text as one JSON value; fails the test with the reader's error.
JsonValue parsed_json(const std::string& text, const std::string& what) {
    JsonValue v;
    std::string error;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // After a failed parse the caller goes on with whatever v holds.
    EXPECT_TRUE(parse_json_request(text, v, error)) << what << ": " << error << "\n" << text;
    return v;
}

class ZethportComplete : public ::testing::Test {
protected:
    void SetUp() override { HALVANE_REQUIRE_BIOS_IMAGE(); }
    // Runs the demo without a window and with its save file in the test's own directory. The
    // caller's arguments come last. Relative names in them, such as last.png, are later looked up
    // in that same directory.
    ZethportRun play(const std::vector<std::string>& extra, const std::vector<std::string>& env) {
        std::vector<std::string> a{built_game_toml(), "--no-window", "--save-path",
                                   dir.file("demo.sav")};
        a.insert(a.end(), extra.begin(), extra.end());
        return run_zethport(dir, a, env);
    }
    TempDir dir;
};

TEST_F(ZethportComplete, HeadlessRunLeavesFramesCaptureAndCoverage) {
    // The directory for the frame dumps is made before the run that writes into it.
    ASSERT_EQ(::mkdir(dir.file("frames").c_str(), 0755), 0);
    // Dumping starts at frame 50 and takes 3, so the files are 50, 51 and 52. The run then stops
    // at 52, although 60 frames were asked for.
    const ZethportRun r = play({"--frames", "60", "--dump-png", "last.png"},
                               {"HALVANE_FRAMEDUMP_DIR=frames", "HALVANE_FRAMEDUMP_START=50",
                                "HALVANE_FRAMEDUMP_COUNT=3", "HALVANE_MMIO_DUMP=io.csv",
                                "HALVANE_SESSION_DIAGNOSTICS=1"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    // The dumps end the run once the last one is written.
    EXPECT_TRUE(has_text(r.out, " ppu_frames=52 ")) << describe(r);
    for (const char* name :
         {"frames/f_000050.png", "frames/f_000051.png", "frames/f_000052.png", "last.png"}) {
        const DecodedImage png = decode_png(dir.file(name));
        EXPECT_TRUE(png.ok) << name << ": " << png.error;
        // 240 by 160 is the GBA's screen, so the pictures are neither scaled nor framed.
        EXPECT_EQ(png.width, 240u) << name;
        EXPECT_EQ(png.height, 160u) << name;
    }
    const std::vector<std::string> csv = text_lines(text_of(dir.file("io.csv")));
    // The header and at least one recorded access; a header alone would mean that nothing was
    // captured.
    ASSERT_GE(csv.size(), 2u) << describe(r);
    EXPECT_EQ(csv[0], "idx,cycle,pc,addr,value,size");

    const std::string coverage = text_of(dir.file("tovish_coverage_HTST.json"));
    const JsonValue v = parsed_json(coverage, "coverage JSON");
    EXPECT_EQ(json_member_string(v, "coverage", ""), "FULLY_STATIC") << coverage;
    // Nothing missed, so no proposal is written.
    EXPECT_FALSE(file_exists(dir.file("tovish_master_misses_HTST.toml.frag")));
    // The game takes no touch input and reports no state of its own, so the
    // session snapshot has nothing to say even when asked for.
    EXPECT_FALSE(fs::exists(dir.file("diagnostics"))) << describe(r);
}

// Under the forced interpreter the test does not fix which coverage word is reported, just that
// the JSON is an object and the word is not empty.
TEST_F(ZethportComplete, ForcedInterpreterRunReportsItsCoverage) {
    const ZethportRun r = play({"--frames", "30"}, {"HALVANE_FORCE_INTERP=1"});
    ASSERT_EQ(r.exit_code, 0) << describe(r);
    const std::string coverage = text_of(dir.file("tovish_coverage_HTST.json"));
    const JsonValue v = parsed_json(coverage, "coverage JSON");
    EXPECT_EQ(v.kind, kJsonObject) << coverage;
    EXPECT_FALSE(json_member_string(v, "coverage", "").empty()) << coverage;
}

#if defined(COMPLETE_HEAL_SHELL) && defined(COMPLETE_HEAL_ROM)
// The number after "key=" in a run's report (-1 when absent).
long long reported(const std::string& out, const std::string& key) {
    // Looks first for the key after a space, so that a longer key with the same ending is not
    // taken for it. The plain search is the fallback for a key at the start of a line. With a
    // match, at + 1 steps over the space, and key.size() + 1 over the key and its equals sign.
    const std::size_t at = out.find(" " + key + "=");
    const std::size_t line = out.find(key + "=");
    const std::size_t from = at != std::string::npos ? at + 1 : line;
    return from == std::string::npos ? -1 : std::stoll(out.substr(from + key.size() + 1));
}

// The heal program's shell, its translation short of the code reached
// through computed addresses: the first run misses, heals and proposes; the
// runs after it load the heals from the cache and call them natively, until
// one compiles nothing.
TEST_F(ZethportComplete, SelfHealColdThenWarmCache) {
    // Each call uses the same cache directory and the same save file, so what one run compiles is
    // there for the next.
    const auto heal_run = [&] {
        return run_shell(COMPLETE_HEAL_SHELL, dir,
                         {"--rom", COMPLETE_HEAL_ROM, "--bios", bios_image_path(), "--no-window",
                          "--frames", "120", "--save-path", dir.file("heal.sav")},
                         // Verbose, so each compile finished names itself.
                         {"HALVANE_HEAL_CACHE=" + dir.file("cache"), "HALVANE_SELFHEAL_VERBOSE=1"});
    };
    // The cache is still empty, so nothing can be loaded warm and the code reached through
    // computed addresses must show up as misses.
    const ZethportRun cold = heal_run();
    ASSERT_EQ(cold.exit_code, 0) << describe(cold);
    EXPECT_TRUE(has_text(cold.out, " warm_loaded=0\n")) << describe(cold);
    EXPECT_TRUE(has_text(cold.out, "self_heal_coverage=NOT_STATIC ")) << describe(cold);
    EXPECT_GT(reported(cold.out, "dispatch_misses"), 0) << describe(cold);

    const std::string coverage = text_of(dir.file("tovish_coverage_HTST.json"));
    const JsonValue v = parsed_json(coverage, "coverage JSON");
    EXPECT_EQ(json_member_string(v, "coverage", ""), "NOT_STATIC") << coverage;
    const JsonValue* misses = json_find_member(v, "misses");
    // Fatal, because the next lines go through the pointer and its items.
    ASSERT_TRUE(misses != nullptr && misses->kind == kJsonArray) << coverage;
    EXPECT_FALSE(misses->items.empty()) << coverage;
    const std::string proposal = text_of(dir.file("tovish_master_misses_HTST.toml.frag"));
    // The JSON report and the proposal must agree: each missed address appears in the proposal as
    // an extra_func entry of its own, written exactly as in the JSON.
    for (const JsonValue& miss : misses->items)
        EXPECT_TRUE(has_text(
            proposal, "[[extra_func]]\naddr = " + json_member_string(miss, "pc", "?") + "\n"))
            << json_member_string(miss, "pc", "?") << "\n"
            << proposal;

    // Heals still compiling when a run ends land in the cache for the next.
    bool settled = false;
    // Declared outside the loop, since the checks after it describe the last run.
    ZethportRun warm;
    for (int run = 0; run < 10 && !settled; ++run) {
        warm = heal_run();
        ASSERT_EQ(warm.exit_code, 0) << describe(warm);
        // Both conditions are needed: heals were loaded from the cache, and neither output stream
        // names a newly finished one. Ten runs is the limit, so a cache that never settles fails
        // the test instead of looping on.
        settled = reported(warm.out, "warm_loaded") > 0 &&
                  !has_text(warm.out + warm.err, "self_heal: HEALED ");
    }
    ASSERT_TRUE(settled) << "no run came up with a warm cache and nothing to compile\n"
                         << describe(warm);
    EXPECT_GT(reported(warm.out, "native_calls"), 0) << describe(warm);
}
#endif

using ZethportCompleteControl = ZethportControl;

// Drives a live run through its control channel, one JSON request and one answer at a time. The
// order matters: the machine is paused before the state is saved, so that the hashes belong to the
// saved moment.
TEST_F(ZethportCompleteControl, StepPauseStateRoundTripAndQuit) {
    ASSERT_TRUE(start_listening()) << describe(last_);
    // Sends a request, checks that the answer has ok set to true, and returns the parsed answer
    // for further checks.
    auto reply = [this](const std::string& line) {
        const std::string text = ask(line);
        const JsonValue v = parsed_json(text, line);
        const JsonValue* ok = json_find_member(v, "ok");
        EXPECT_TRUE(ok != nullptr && ok->kind == kJsonBool && ok->boolean)
            << line << " -> " << text;
        return v;
    };
    const double first = json_member_number(reply("{\"cmd\":\"step\"}"), "frame");
    const double second = json_member_number(reply("{\"cmd\":\"step\"}"), "frame");
    // One step advances exactly one frame, whatever frame the run had reached when the control
    // connection was made.
    EXPECT_EQ(second, first + 1);
    reply("{\"cmd\":\"continue\"}");
    const JsonValue paused = reply("{\"cmd\":\"pause\"}");
    EXPECT_EQ(json_member_string(paused, "run", ""), "paused");

    const std::string state = dir.file("round.state");
    reply("{\"cmd\":\"savestate_save\",\"path\":\"" + state + "\"}");
    EXPECT_TRUE(file_exists(state));
    const std::string saved = memory_hashes(ask("{\"cmd\":\"state_hash\"}"));
    reply("{\"cmd\":\"run_frames\",\"n\":5}");
    // The five frames have to change memory. If they did not, the equal hashes after the load
    // would prove nothing.
    EXPECT_NE(memory_hashes(ask("{\"cmd\":\"state_hash\"}")), saved);
    reply("{\"cmd\":\"savestate_load\",\"path\":\"" + state + "\"}");
    EXPECT_EQ(memory_hashes(ask("{\"cmd\":\"state_hash\"}")), saved);

    // The goodbye is the last answer; finish() then collects the exit code.
    EXPECT_TRUE(json_find_member(reply("{\"cmd\":\"quit\"}"), "bye") != nullptr);
    const ZethportRun r = finish();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

// A package for the demo with an option and a required asset, then a second
// package whose plugin the build lacks.
class ZethportCompleteMods : public ZethportComplete {
protected:
    // Writes a package manifest where the run looks for it, under mods/packages, then the id and
    // the version. The target carries the hash of the demo ROM itself, so the package applies to
    // it. The body follows the target table and must therefore open with a table of its own, or
    // its keys would be read as part of the target.
    void install(const std::string& id, const std::string& body) {
        const fs::path at = fs::path(dir.path()) / "mods/packages" / id / "1.0";
        fs::create_directories(at);
        const std::string text = "format_version = 1\nid = \"" + id +
                                 "\"\nversion = \"1.0\"\nname = \"" + id +
                                 "\"\n[[target]]\ngame_id = \"zeth-us\"\nrom_sha1 = \"" +
                                 sha1_of(read_file(demo_rom_path())) + "\"\n" + body;
        write_file((at / "manifest.toml").string(), {text.begin(), text.end()});
    }
    std::string state_path() const { return dir.file("mods/state.toml"); }
};

// Three launches share one directory, and each builds on the state the last one left: first the
// required file is missing, then it has been chosen, then a second package brings a plugin the
// executable does not have.
TEST_F(ZethportCompleteMods, OptionsAssetAndConflictAsAPlayerMeetsThem) {
    // Four bytes, to agree with the size = 4 in the manifest; the hash there is computed from the
    // same bytes.
    const std::vector<std::uint8_t> art{'a', 'r', 't', '\n'};
    write_file(dir.file("art.bin"), art);
    install("p", "[[feature]]\nid = \"tune\"\nname = \"Tune\"\ndefault_enabled = true\n"
                 "[[option]]\nfeature = \"tune\"\nid = \"speed\"\nlabel = \"Speed\"\n"
                 "type = \"integer\"\ndefault = 3\nmin = 1\nmax = 5\n"
                 "[[asset]]\nfeature = \"tune\"\nid = \"art\"\nname = \"Artwork\"\n"
                 "sha1 = \"" +
                     sha1_of(art) +
                     "\"\nsize = 4\nextensions = [\"bin\"]\npurpose = \"The backdrop.\"\n");

    // The feature is on by default, so its asset is required at once and the launch is refused
    // with exit code 1 before any choice has been made.
    const ZethportRun missing = play({"--frames", "5"}, {});
    EXPECT_EQ(missing.exit_code, 1) << describe(missing);
    EXPECT_TRUE(has_line(missing.err, "[halvane:runtime] cannot launch with selected mods: "
                                      "Required asset 'Artwork' was not accepted: Artwork: no "
                                      "file selected."))
        << describe(missing);

    // The choice a player would make, written straight into the state file: which file serves as
    // the asset art of package p.
    const std::string chosen = "format_version = 1\n\n[[asset]]\npackage_id = \"p\"\nid = "
                               "\"art\"\npath = \"" +
                               dir.file("art.bin") + "\"\n";
    write_file(state_path(), {chosen.begin(), chosen.end()});
    const ZethportRun ok = play({"--frames", "5"}, {});
    ASSERT_EQ(ok.exit_code, 0) << describe(ok);
    const std::string state = text_of(state_path());
    // The run writes the state back. It has added the feature, enabled by default, and must keep
    // the chosen path.
    EXPECT_TRUE(has_text(state, "[[feature]]\npackage_id = \"p\"\nid = \"tune\"\nenabled = true\n"))
        << state;
    EXPECT_TRUE(has_text(state, "id = \"art\"\npath = \"" + dir.file("art.bin") + "\"\n")) << state;

    // Package p still has its asset, so the refusal that follows is due to q alone.
    install("q", "[[feature]]\nid = \"wide\"\nname = \"Wide\"\ndefault_enabled = true\n"
                 "[[plugin]]\nfeature = \"wide\"\nid = \"complete.absent\"\n");
    const ZethportRun conflict = play({"--frames", "5"}, {});
    EXPECT_EQ(conflict.exit_code, 1) << describe(conflict);
    EXPECT_TRUE(has_line(conflict.err, "[halvane:runtime] mod conflict: q/wide "
                                       "plugin:complete.absent: The executable does not provide "
                                       "this trusted plugin."))
        << describe(conflict);
    // The launch stops before the game runs, so the final_pc= report of a finished run must be
    // absent.
    EXPECT_EQ(conflict.out.find("final_pc="), std::string::npos) << describe(conflict);
}

} // namespace
} // namespace halvane::test

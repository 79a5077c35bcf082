// halvanec's command line in temporary folders: usage, errors that name the
// file and line and leave --out alone, the SHA-1 check, a write failure in
// the middle of the output, and byte-identical output from identical input.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "armv4t/aot/cli.hpp"
#include "gba/digest/sha1.hpp"
#include "platform/durable_file.hpp"
#include "support/synthetic_rom.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using halvane::test::TempDir;

// What one run of the command line gave: its exit code and everything it wrote to the two streams.
struct Result {
    int rc = 0;
    std::string out;
    std::string err;
};

// Takes over the stream: it is closed here, which also deletes a file made by tmpfile, so it must
// not be used afterwards.
std::string drain(std::FILE* f) {
    std::string text;
    // The program left the position at the end of what it wrote; without going back to the start
    // nothing would be read.
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    // A short last block is appended with its real length, and a read of 0 bytes ends the loop.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

// Calls the translator's main function in this process, with temporary files in place of standard
// output and standard error.
Result run(std::vector<std::string> args) {
    // The program name goes first, as in a real argv, so the tests list only the arguments
    // themselves.
    args.insert(args.begin(), "halvanec");
    std::vector<const char*> argv;
    // The pointers refer to the strings in args, so args must not change between here and the
    // call.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Result r;
    r.rc = armv4t::aot::halvanec_main(static_cast<int>(argv.size()), argv.data(), out, err);
    r.out = drain(out);
    r.err = drain(err);
    return r;
}

void write_text(const std::string& path, const std::string& text) {
    halvane::test::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Every file of a folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::string& dir) {
    // The map sorts by file name, while a directory iterator promises no order; lists and
    // comparisons built from it are therefore stable.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = halvane::test::read_file(e.path().string());
    return files;
}

// Counts direct entries only, a folder as one. The tests use it to notice a staging folder left
// beside the output.
std::size_t entries_in(const std::string& dir) {
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

// Each test gets its own temporary folder holding game.gba and game.toml. These two files are part
// of every entry count checked below.
class HalvanecCli : public ::testing::Test {
protected:
    void SetUp() override {
        rom = halvane::test::make_synthetic_rom(40);
        halvane::test::write_file(tmp.file("game.gba"), rom.bytes);
        // The smallest configuration the tests use: a short name and no functions, regions or
        // tables of its own.
        write_text(tmp.file("game.toml"), "[game]\nshort_name = \"SYN\"\n");
    }
    // Also runs after a failed ASSERT has ended a test early, so a write fault set there cannot
    // reach the next test.
    void TearDown() override { halvane::platform::set_durable_write_fault_for_tests(nullptr); }

    Result translate(const std::string& config, const std::string& out,
                     std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--rom", tmp.file("game.gba"), "--config", config, "--out",
                                         out};
        // Extra options follow the three required ones, so a test can add --split or the like
        // without repeating the paths.
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    TempDir tmp;
    halvane::test::SyntheticRom rom;
};

TEST_F(HalvanecCli, HelpPrintsUsageAndSucceeds) {
    const Result r = run({"--help"});
    EXPECT_EQ(r.rc, 0);
    // rfind with position 0 matches only at the start, so this checks the beginning of the text;
    // the usage goes to standard output and the error stream stays empty.
    EXPECT_EQ(r.out.rfind("usage: halvanec --rom", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(HalvanecCli, BadArgumentsPrintOneLineAndFail) {
    // The rows go step by step from no arguments to a complete set, so that each one stops at a
    // different complaint. The paths "a", "c" and "o" name no real files: these errors come from
    // the arguments alone.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "missing --rom or --bios"},
        {{"--rom"}, "--rom needs a value"},
        {{"--frobnicate"}, "unknown argument \"--frobnicate\""},
        {{"--rom", "a", "--bios", "b"}, "give one of --rom and --bios"},
        {{"--rom", "a", "--out", "o"}, "missing --config"},
        {{"--rom", "a", "--config", "c"}, "missing --out"},
        {{"--rom", "a", "--config", "c", "--out", "o", "--split", "0"}, "--split must be"},
        {{"--rom", "a", "--config", "c", "--out", "o", "--split", "x2"}, "--split must be"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.rc, 1) << c.says;
        EXPECT_EQ(r.err.rfind("halvanec: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << "want " << c.says << ", got " << r.err;
        // The first newline must be the last character, which means exactly one line that is
        // properly ended. Empty text would satisfy this too, but the prefix check above rules it
        // out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
    }
}

TEST_F(HalvanecCli, BadConfigNamesFileAndLineAndWritesNothing) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"[[extra_func]]\naddr = 0x08000100\nmode = \"thumb\"\ncolour = 1\n",
         "cfg.toml:4: unknown key \"colour\""},
        {"\n[[extra_func]]\nmode = \"thumb\"\n", "cfg.toml:2: [[extra_func]] needs \"addr\""},
        {"[[extra_func]]\naddr = 0x08000102\nmode = \"arm\"\n",
         "cfg.toml:2: addr 0x08000102 is not aligned to 4 bytes"},
        {"[[extra_func]]\naddr = 0x09000000\nmode = \"thumb\"\n",
         "cfg.toml:1: function 0x09000000 is outside the image"},
        {"[[extra_func]]\naddr = 0x08000100\nmode = \"thumb\"\nname = \"a; system()\"\n",
         "cfg.toml:4: name \"a; system()\" is not a name"},
        {"[[region]]\nstart = 0x08000100\nend = 0x08000110\nname = \"r\"\n[[region]]\n"
         "start = 0x08000200\nend = 0x08000210\nname = \"r\"\n",
         "cfg.toml:8: duplicate name \"r\""},
        {"[[jump_table]]\naddr = 0x08000000\ncount = 2\nformat = \"rel16\"\n",
         "cfg.toml:4: format must be \"abs32\""},
        {"[[hook]]\naddr = 12\nmode = \"sideways\"\n", "cfg.toml:3: mode must be"},
        {"[rom]\nsha1 = \"abc\"\n", "cfg.toml:2: sha1 must be 40 hex digits"},
    };
    for (const auto& c : cases) {
        write_text(tmp.file("cfg.toml"), c.text);
        // The same path serves every row, which works only because no failing run creates it.
        const std::string out = tmp.file("out");
        const Result r = translate(tmp.file("cfg.toml"), out);
        EXPECT_EQ(r.rc, 1) << c.text;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << "want " << c.says << "\ngot " << r.err;
        EXPECT_EQ(r.err.rfind("halvanec: ", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(out)) << "an output folder was made for " << c.text;
    }
    // The three entries are game.gba, game.toml and cfg.toml, which each row overwrites.
    EXPECT_EQ(entries_in(tmp.path()), 3u) << "something was left beside the output";
}

TEST_F(HalvanecCli, Sha1MismatchWritesNothing) {
    // Forty hex digits have the right form, so the run gets past the format check that refuses
    // "abc" and fails at the comparison with the image.
    write_text(tmp.file("cfg.toml"), "[rom]\nsha1 = \"" + std::string(40, '0') + "\"\n");
    const std::string out = tmp.file("out");
    Result r = translate(tmp.file("cfg.toml"), out);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("does not match 0000000000000000000000000000000000000000"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out));

    // The right digest, in capitals, is accepted.
    std::string digest = gba::sha1_hex(gba::sha1_compute(rom.bytes.data(), rom.bytes.size()));
    // The cast to unsigned char is required by toupper, which is undefined for negative char
    // values.
    for (char& ch : digest)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    write_text(tmp.file("cfg.toml"), "[rom]\nsha1 = \"" + digest + "\"\n");
    // Uses the output path of the refused run, which does not exist yet, so the file found below
    // must come from this run.
    r = translate(tmp.file("cfg.toml"), out);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(out + "/game_tables.c"));
}

TEST_F(HalvanecCli, WritesExactlyTheSplitFilesAndTwoRunsMatch) {
    const std::string a = tmp.file("a"), b = tmp.file("b");
    // Two separate folders from the same input; the split of 5 should give five function files,
    // numbered 000 to 004, besides the header and the tables.
    ASSERT_EQ(translate(tmp.file("game.toml"), a, {"--split", "5"}).rc, 0);
    ASSERT_EQ(translate(tmp.file("game.toml"), b, {"--split", "5"}).rc, 0);
    const auto first = snapshot(a);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : first)
        names.push_back(name);
    // The whole list is compared, so a missing file and an unexpected one both fail. The names
    // arrive sorted from the snapshot.
    EXPECT_EQ(names, (std::vector<std::string>{"game_functions.h", "game_functions_000.c",
                                               "game_functions_001.c", "game_functions_002.c",
                                               "game_functions_003.c", "game_functions_004.c",
                                               "game_tables.c"}));
    const auto second = snapshot(b);
    for (const auto& [name, bytes] : first) {
        ASSERT_EQ(second.count(name), 1u) << name;
        // Compared with == inside EXPECT_TRUE, so a failure prints the file name and not two long
        // byte lists.
        EXPECT_TRUE(bytes == second.at(name)) << name << " differs between two runs";
        // Two empty files would match each other, so a minimum size is checked as well.
        EXPECT_GT(bytes.size(), 100u) << name << " is nearly empty";
    }
    // Running again over an existing folder replaces it whole.
    ASSERT_EQ(translate(tmp.file("game.toml"), a + "/", {"--split", "2"}).rc, 0);
    // With a split of 2 there are four files: the header, the tables and two function files. Files
    // 002 to 004 of the earlier run must be gone. The path was given with a trailing slash this
    // time.
    EXPECT_EQ(snapshot(a).size(), 4u);
    // The two inputs and the folders a and b.
    EXPECT_EQ(entries_in(tmp.path()), 4u) << "a staging folder was left behind";
}

// The function names a translation's header declares, in its order.
std::vector<std::string> declared(const std::string& dir) {
    const std::vector<std::uint8_t> bytes = halvane::test::read_file(dir + "/game_functions.h");
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> names;
    // Each declaration starts with "void ", five characters that are skipped, and the name runs up
    // to the bracket. In "void gf_x(" at position 0 the bracket is at 9, so 9 - 0 - 5 = 4
    // characters are taken: "gf_x".
    for (std::size_t at = text.find("void gf_"); at != std::string::npos;
         at = text.find("void gf_", at + 1))
        names.push_back(text.substr(at + 5, text.find('(', at) - at - 5));
    return names;
}

// The test-only option keeps the first, third, ... function by address:
// the others are gone from the header, the C and the tables, so nothing
// calls them directly.
TEST_F(HalvanecCli, LeaveOutAlternateDropsEverySecondFunctionEverywhere) {
    const std::string whole = tmp.file("whole"), half = tmp.file("half");
    ASSERT_EQ(translate(tmp.file("game.toml"), whole).rc, 0);
    const Result r = translate(tmp.file("game.toml"), half, {"--leave-out-alternate"});
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<std::string> all = declared(whole);
    // At least four functions, so that both the kept and the dropped list hold two or more and the
    // checks below have something to find.
    ASSERT_GE(all.size(), 4u);
    std::vector<std::string> kept, dropped;
    // Even positions are kept, counted from 0. This relies on the header listing the functions in
    // address order.
    for (std::size_t i = 0; i < all.size(); ++i)
        (i % 2 == 0 ? kept : dropped).push_back(all[i]);
    // Compares order as well as names, so the remaining functions must not be rearranged.
    EXPECT_EQ(declared(half), kept);
    // Searches every file of the reduced output for every dropped name, which covers definitions,
    // calls and table entries alike.
    for (const auto& [name, bytes] : snapshot(half)) {
        const std::string text(bytes.begin(), bytes.end());
        for (const std::string& f : dropped)
            for (std::size_t at = text.find(f); at != std::string::npos;
                 at = text.find(f, at + 1)) {
                // A dropped name may be the beginning of a longer one, so a match counts only when
                // the next character cannot continue an identifier. At the very end of the text
                // the index gives the null character, which also ends a name.
                const char after = text[at + f.size()];
                EXPECT_FALSE(std::isalnum(static_cast<unsigned char>(after)) == 0 && after != '_')
                    << f << " in " << name;
            }
    }
}

// The fault hook is passed as a plain function, so its count lives outside it and must be set to 0
// before each use.
int g_commits = 0;
bool fail_third_file(const std::string&) {
    // Allows the first two files, refuses the third and would allow later ones, so the failure
    // falls in the middle of the output.
    return ++g_commits != 3;
}

TEST_F(HalvanecCli, WriteFailureMidOutputLeavesTheOldFolderAsItWas) {
    const std::string out = tmp.file("out");
    ASSERT_EQ(translate(tmp.file("game.toml"), out, {"--split", "3"}).rc, 0);
    // A file the translator did not write. A successful run replaces the folder whole, so finding
    // this file afterwards shows that no replacement took place.
    write_text(out + "/notes.txt", "kept\n");
    const auto before = snapshot(out);

    g_commits = 0;
    halvane::platform::set_durable_write_fault_for_tests(fail_third_file);
    // This configuration names a function that game.toml does not, so that output from the second
    // run could differ from the old files.
    write_text(tmp.file("cfg.toml"),
               "[[extra_func]]\naddr = 0x08000000\nmode = \"arm\"\nname = \"start\"\n");
    const Result r = translate(tmp.file("cfg.toml"), out, {"--split", "3"});
    // Removed at once, so nothing written after the run meets the fault.
    halvane::platform::set_durable_write_fault_for_tests(nullptr);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.rfind("halvanec: ", 0), 0u) << r.err;
    // Exactly 3 shows two things: the fault was reached, and the run asked for no further file
    // after it.
    EXPECT_EQ(g_commits, 3) << "the fault was not reached";
    EXPECT_TRUE(snapshot(out) == before) << "the existing output changed";
    // game.gba, game.toml, cfg.toml and the output folder.
    EXPECT_EQ(entries_in(tmp.path()), 4u) << "a staging folder was left behind";
}

TEST_F(HalvanecCli, BiosImageMustHoldSixteenKibibytes) {
    // 16000 bytes is 384 short of the 16384 that a BIOS image must have, so a check for sixteen
    // thousand would wrongly accept it.
    halvane::test::write_file(tmp.file("bios.bin"), std::vector<std::uint8_t>(16000, 0));
    const Result r = run({"--bios", tmp.file("bios.bin"), "--config", tmp.file("game.toml"),
                          "--out", tmp.file("out")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("16384 bytes"), std::string::npos) << r.err;

    // 32 MiB is 33554432 bytes, and this image is one 4-byte word longer, so it tests the limit
    // closely.
    halvane::test::write_file(tmp.file("big.gba"), std::vector<std::uint8_t>((32u << 20) + 4, 0));
    const Result big = run({"--rom", tmp.file("big.gba"), "--config", tmp.file("game.toml"),
                            "--out", tmp.file("out")});
    EXPECT_EQ(big.rc, 1);
    EXPECT_NE(big.err.find("more than 33554432"), std::string::npos) << big.err;
    // Both refused runs named this folder, so one check covers the two of them.
    EXPECT_FALSE(fs::exists(tmp.file("out")));
}

TEST_F(HalvanecCli, MissingInputIsNamed) {
    // The image exists and the configuration does not, so the message must name the configuration
    // file and not just say that an input is missing.
    const Result r = translate(tmp.file("nope.toml"), tmp.file("out"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("nope.toml: not a readable file"), std::string::npos) << r.err;
}

} // namespace

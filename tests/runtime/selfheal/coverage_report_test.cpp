/*
 * Checks the two reports of self-heal coverage, the printed summary and the JSON text, against
 * exact expected output. Each test feeds misses and interpreted instruction counts into
 * process-wide counters, then reads them back through the summary, the JSON string or the JSON
 * file. Since those counters, the identity and the symbol table are shared by the whole process,
 * the fixture resets them around each test. The last test reads the JSON on a second thread while
 * the first one records, and requires each reply to be consistent in itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/coverage_report.hpp"
#include "runtime/symbols/symbols.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::test::file_exists;
using halvane::test::read_file;
using halvane::test::TempDir;

class CoverageReport : public ::testing::Test {
protected:
    // The counters outlive a single test, so they are cleared here as well as in the teardown. The
    // identity set here is what the expected JSON texts begin with.
    void SetUp() override {
        coverage_reset();
        coverage_set_identity("ZETHPORT", "AZEE", "ab12");
    }
    // The symbols are reset too, because one test installs a table that would otherwise add names
    // to the miss lines of later tests.
    void TearDown() override {
        coverage_reset();
        coverage_set_identity(nullptr, nullptr, nullptr);
        halvane::symbols_reset_for_tests();
    }
    // Returns what one summary call prints to stdout. A non-null proposal path may also be written
    // as a side effect, which is why callers pass a path in the temporary folder.
    static std::string summary(const char* proposal) {
        testing::internal::CaptureStdout();
        print_coverage_summary(proposal);
        return testing::internal::GetCapturedStdout();
    }
    TempDir dir;
};

const std::string kHeadTail = "\"enabled\":false,";

TEST_F(CoverageReport, NothingMissedIsFullyStatic) {
    const std::string frag = dir.file("p.frag");
    // With nothing missed and nothing interpreted the line stops after healed_native, while the
    // NOT_STATIC form goes on with native_calls, inflight and failed. No proposal file is made in
    // this case.
    EXPECT_EQ(summary(frag.c_str()), "self_heal_coverage=FULLY_STATIC dispatch_misses=0 "
                                     "interpreted_insns=0 healed_native=0\n");
    EXPECT_FALSE(file_exists(frag));
    EXPECT_EQ(coverage_json(),
              "{\"ok\":true,\"program\":\"ZETHPORT\",\"code\":\"AZEE\",\"sha1\":\"ab12\","
              "\"coverage\":\"FULLY_STATIC\",\"enabled\":false,\"distinct_misses\":0,"
              "\"interpreted_insns\":0,\"healed_native\":0,\"native_calls\":0,\"inflight\":0,"
              "\"failed\":0,\"jump_table_candidate_regions\":0,\"misses\":[]}");
}

// The interpreter ran without a recorded miss (a forced PC): both reports say
// so with the real total.
TEST_F(CoverageReport, InterpretedOnlyIsNotStaticInBoth) {
    // Adds to the total without recording a PC, so the miss list stays empty while the verdict
    // still has to change.
    coverage_add_interpreted(345);
    EXPECT_EQ(summary(nullptr), "self_heal_coverage=NOT_STATIC dispatch_misses=0 "
                                "interpreted_insns=345 healed_native=0 native_calls=0 inflight=0 "
                                "failed=0\n");
    const auto j = nlohmann::json::parse(coverage_json());
    EXPECT_EQ(j["coverage"], "NOT_STATIC");
    EXPECT_EQ(j["interpreted_insns"], 345);
    EXPECT_TRUE(j["misses"].empty());
}

TEST_F(CoverageReport, CandidateRunSummaryAndJson) {
    // The one symbol sits at the first PC. The other two lie 0x80 and 0x100 beyond it and are
    // still reported as near it.
    static const RuntimeSymbol kCode[] = {{0x08001000, 0, "gf_switch_cases"}};
    runtime_set_code_symbols(kCode, 1);
    // Three Thumb PCs spaced 0x80 apart are close enough to be flagged as one jump-table candidate
    // region.
    for (std::uint32_t pc : {0x08001000u, 0x08001080u, 0x08001100u})
        coverage_record_miss(pc, true);
    // A repeat of the middle PC raises its bridged count to 2 but adds no entry: four records give
    // dispatch_misses=3.
    coverage_record_miss(0x08001080, true);
    coverage_add_interpreted(40);
    const std::string frag = dir.file("p.frag");
    EXPECT_EQ(summary(frag.c_str()),
              "self_heal_coverage=NOT_STATIC dispatch_misses=3 interpreted_insns=40 "
              "healed_native=0 native_calls=0 inflight=0 failed=0\n"
              "  (the interpreter bridged 3 distinct PC(s) this session; see " +
                  frag +
                  " for [[extra_func]] / [[jump_table]] proposals \xE2\x80\x94 human-review + "
                  "merge, never auto-merged)\n"
                  "  1 jump-table candidate region(s) flagged \xE2\x80\x94 prefer a sized "
                  "[[jump_table]] over the per-PC [[extra_func]] runs.\n"
                  "    bridged 0x08001000 (thumb) x1 near gf_switch_cases\n"
                  "    bridged 0x08001080 (thumb) x2 near gf_switch_cases\n"
                  "    bridged 0x08001100 (thumb) x1 near gf_switch_cases\n");
    EXPECT_TRUE(file_exists(frag)) << "the summary rewrites the proposal";

    // The JSON carries the same counts as the summary, and the region shows up twice: once in the
    // total of 1 and once as a flag on each of its three misses.
    EXPECT_EQ(coverage_json(),
              "{\"ok\":true,\"program\":\"ZETHPORT\",\"code\":\"AZEE\",\"sha1\":\"ab12\","
              "\"coverage\":\"NOT_STATIC\",\"enabled\":false,\"distinct_misses\":3,"
              "\"interpreted_insns\":40,\"healed_native\":0,\"native_calls\":0,\"inflight\":0,"
              "\"failed\":0,\"jump_table_candidate_regions\":1,\"misses\":["
              "{\"pc\":\"0x08001000\",\"mode\":\"thumb\",\"bridged\":1,\"healed\":false,"
              "\"native_calls\":0,\"jump_table_candidate\":true},"
              "{\"pc\":\"0x08001080\",\"mode\":\"thumb\",\"bridged\":2,\"healed\":false,"
              "\"native_calls\":0,\"jump_table_candidate\":true},"
              "{\"pc\":\"0x08001100\",\"mode\":\"thumb\",\"bridged\":1,\"healed\":false,"
              "\"native_calls\":0,\"jump_table_candidate\":true}]}");
}

TEST_F(CoverageReport, NullProposalPathIsNamedNone) {
    // A single ARM miss has no neighbours, so no candidate region is reported, and with no symbol
    // table installed the line ends right after the count.
    coverage_record_miss(0x08004000, false);
    const std::string out = summary(nullptr);
    EXPECT_NE(out.find("this session; see (none) for [[extra_func]]"), std::string::npos) << out;
    EXPECT_EQ(out.find("jump-table candidate region"), std::string::npos) << out;
    EXPECT_NE(out.find("    bridged 0x08004000 (arm) x1\n"), std::string::npos) << out;
}

TEST_F(CoverageReport, IdentityIsEscapedAndParsesBack) {
    // Mixes a quote, a backslash, a control byte, a byte above ASCII and a slash, which are the
    // cases where escaping can go wrong.
    const std::string title = std::string("Q\"B\\S") + '\x01' + "\xE9" + "</x>";
    coverage_set_identity(title.c_str(), "A\nB", "");
    coverage_record_miss(0x08001000, false);
    const std::string text = coverage_json();
    EXPECT_NE(text.find("\"program\":\"Q\\\"B\\\\S\\u0001\\u00e9</x>\""), std::string::npos)
        << text;
    const auto j = nlohmann::json::parse(text);
    // Each byte outside printable ASCII is one \u00XX escape, so the title
    // comes back as its bytes read as Latin-1.
    EXPECT_EQ(j["program"], "Q\"B\\S\x01\xC3\xA9</x>");
    EXPECT_EQ(j["code"], "A\nB");
    EXPECT_EQ(j["misses"].size(), 1u);
}

TEST_F(CoverageReport, JsonFileWrittenOrRefusedLoudly) {
    const std::string path = dir.file("coverage.json");
    EXPECT_TRUE(write_coverage_json(path.c_str()));
    const auto bytes = read_file(path);
    // The file holds the same text as the string form plus one final newline.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), coverage_json() + "\n");
    EXPECT_FALSE(write_coverage_json(nullptr));

    // The folder "none" is not created, so opening the file fails and the message has to name the
    // path.
    const std::string missing = dir.file("none/coverage.json");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_coverage_json(missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "self_heal: could not open " + missing + " for the coverage summary\n");

    // On Linux this device opens normally and fails each write for lack of space, which reaches
    // the write error and not the open error. Elsewhere the check is skipped.
    if (file_exists("/dev/full")) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(write_coverage_json("/dev/full")) << "a full disk is not a success";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "self_heal: could not write /dev/full for the coverage summary\n");
    }
}

// The "misses" command reads from the server's thread while the guest records.
TEST_F(CoverageReport, ReadsFromAnotherThreadWhileMissesAreRecorded) {
    // These three are shared between the threads. The reader reports through a flag, and the main
    // thread does the final check after the join.
    std::atomic<bool> done{false};
    std::atomic<int> replies{0};
    std::atomic<bool> bad{false};
    std::thread reader([&] {
        std::uint64_t last_misses = 0, last_total = 0;
        while (!done.load()) {
            // The last argument turns off exceptions, so broken text gives a discarded value. An
            // exception leaving the thread's function would end the whole process.
            const auto j = nlohmann::json::parse(coverage_json(), nullptr, false);
            // Both totals may only grow from one reply to the next, and the miss list must be as
            // long as the count in the same reply. A report put together while a miss is being
            // added would break the second rule.
            if (j.is_discarded() || j["distinct_misses"].get<std::uint64_t>() < last_misses ||
                j["interpreted_insns"].get<std::uint64_t>() < last_total ||
                j["misses"].size() != j["distinct_misses"].get<std::size_t>()) {
                bad = true;
                break;
            }
            last_misses = j["distinct_misses"];
            last_total = j["interpreted_insns"];
            // Counted after the checks, so a reply that failed them is not included.
            ++replies;
        }
    });
    // Steps of 4 make every PC distinct, so 10000 rounds must leave 10000 misses; the low bit of
    // the index alternates the mode between ARM and Thumb.
    for (std::uint32_t i = 0; i < 10000; ++i) {
        coverage_record_miss(0x08000000 + i * 4, (i & 1) != 0);
        coverage_add_interpreted(3);
    }
    // The growth check needs an earlier reply to compare with, so the reader must finish two
    // before it is stopped. Testing the flag as well keeps this from waiting forever once the
    // reader has given up.
    while (replies.load() < 2 && !bad.load())
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_FALSE(bad.load());
    EXPECT_EQ(coverage_miss_count(), 10000u);
}

} // namespace

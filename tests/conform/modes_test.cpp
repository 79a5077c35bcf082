// One program, translated ahead of time together with our BIOS and linked in,
// run every way the runtime can run it: the forced interpreter, the
// translated code (HALVANE_STRICT_STATIC=1: a dispatch miss aborts) and the
// translated code with empty dispatch tables (every PC a miss the bridge
// runs; the strict switch cleared for it), each with our BIOS and with the
// software BIOS. Each run must pass, and after the same number of frames the
// runs of one BIOS backend must leave the same registers, memories, save
// chip and cycle clock, the same sound output sample for sample, and the
// same whole machine: savestates equal byte for byte (META's step count is
// not written), a difference named by its section and field. A save program
// runs a second time on the chip the first run left.
//
// Built once per program with:
//   CONFORM_PROGRAM   the image
//   CONFORM_NAME      its name in the known-failure list
//   CONFORM_VERDICT   how a pass shows (the values below)
//   CONFORM_SAVE      set: the program has a second, reading run
//   CONFORM_KEYS      set: the program asks for keys through its request word
//   CONFORM_REWRITTEN the instructions its translated run interprets, all of
//                     them code it rewrote after that code ran (default 0)
//   CONFORM_HEALED    set: the translation leaves every second function out,
//                     for the self-healed runs (the Healed test, alone)
//   CONFORM_HEAL_BRIDGED the instructions a self-healed run interprets once
//                     every heal is in place, all of them code self-heal
//                     refuses (outside the ROM, BIOS and work RAMs; default 0)
// HALVANE_CONFORM_PICTURE_DIR names a folder to write the picture of the
// forced run with our BIOS into (<name>.png): the golden pictures of the
// headless runs are made from these once someone has looked at them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conform/mode_config.hpp"
#include "conform/verdict_picture.hpp"
#include "remote/image_writers.hpp"
#include "runtime/bios_hle/bios_hle.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "support/bios_files.hpp"
#include "support/guest_runner.hpp"
#include "support/state_diff.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

#ifndef CONFORM_REWRITTEN
#define CONFORM_REWRITTEN 0
#endif
constexpr unsigned kRewrittenInstructions = CONFORM_REWRITTEN;
#ifndef CONFORM_HEAL_BRIDGED
#define CONFORM_HEAL_BRIDGED 0
#endif
constexpr unsigned kHealBridgedInstructions = CONFORM_HEAL_BRIDGED;

// CONFORM_VERDICT:
//   1  results: value[0] the failed case (0: none), value[3] the checks run; green screen
//   2  results: value[0] records, value[1] failures
//   3  parks in a branch to itself with R12 = 0
//   4  draws or plays only: finishing its block is the verdict here; the runs
//      must still agree
// CONFORM_PICTURE: a verdict 2 or 4 program that also shows the pass picture

constexpr std::uint32_t kFramesAfterDone = 2; // the verdict reaches the published picture

// Comparisons that fail today for a reason fixed elsewhere. A listed case is
// still compared and reported; its test ends as skipped, naming the reason.
struct KnownFailure {
    const char* program; // CONFORM_NAME
    const char* what;    // the comparison's name or "verdict: <what is wrong>", as reported;
                         // "*": every comparison and the translated runs' verdicts
    const char* reason;
};
// None today; a comparison that cannot pass yet is listed here with its reason.
constexpr std::array<KnownFailure, 0> kKnownFailures{};

// `forced_verdict`: `what` is the verdict of a forced run, which "*" does not excuse.
const KnownFailure* known_failure(const std::string& what, bool forced_verdict = false) {
    for (const KnownFailure& k : kKnownFailures) {
        if (std::strcmp(k.program, CONFORM_NAME) != 0)
            continue;
        if (what == k.what || (std::strcmp(k.what, "*") == 0 && !forced_verdict))
            return &k;
    }
    return nullptr;
}

const char* backend_name(std::uint32_t backend) {
    return backend == bios_hle::kBackendSoftware ? "software BIOS" : "our BIOS";
}

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

const char* mode_name(RunMode mode) {
    switch (mode) {
    case RunMode::ForcedInterpreter:
        return "forced";
    case RunMode::Translated:
        return "translated";
    case RunMode::Bridged:
        return "bridged";
    case RunMode::Healed:
        return "healed";
    }
    return "?";
}

// Clears an environment variable for its lifetime ("" clears none).
class EnvCleared {
public:
    explicit EnvCleared(const char* name) : name_(name) {
        const char* v = *name_ != '\0' ? std::getenv(name_) : nullptr;
        had_ = v != nullptr;
        if (had_) {
            value_ = v;
            unsetenv(name_);
        }
    }
    ~EnvCleared() {
        if (had_)
            setenv(name_, value_.c_str(), 1);
    }
    EnvCleared(const EnvCleared&) = delete;
    EnvCleared& operator=(const EnvCleared&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string value_;
};

struct ModeRun {
    RunResult result;
    std::string picture_verdict; // "" for the pass picture
};

// HALVANE_CONFORM_STATE_OUT names a folder for the savestate each compared
// run leaves (<state_name>.state), without META's step count (host-loop
// slices, which the fast forms of translated code change): the runs with
// those forms on and off must leave the same bytes (compare_states.cmake).
void write_state(const RunResult& result, const std::string& state_name) {
    const char* dir = std::getenv("HALVANE_CONFORM_STATE_OUT");
    if (dir == nullptr || *dir == '\0' || state_name.empty())
        return;
    ASSERT_FALSE(result.state.empty()) << state_name << ": " << result.error;
    write_file(std::string(dir) + "/" + state_name + ".state", result.state);
}

ModeRun run(RunConfig c, bool keep_picture = false, const std::string& state_name = "") {
    GuestRunner runner(std::move(c));
    ModeRun r;
    r.result = runner.run();
    if (r.result.stop == RunStop::LoadFailed)
        return r;
    write_state(r.result, state_name);
    const gba::GbaPpu& ppu = runner.ppu();
    r.picture_verdict = picture_is_pass(ppu);
    const char* dir = std::getenv("HALVANE_CONFORM_PICTURE_DIR");
    if (keep_picture && dir != nullptr && ppu.frame_ready != 0) {
        const std::string path = std::string(dir) + "/" + CONFORM_NAME + ".png";
        EXPECT_TRUE(
            write_png(path, ppu.present_buffer.data(), ppu.frame_width(), ppu.frame_height()))
            << "cannot write " << path;
    }
    return r;
}

// The program's own verdict: "" for a pass, else the first thing wrong (short,
// as the known-failure list names it). `run_number` is the save run it must
// report (0: none); `check_picture` false: the run stopped as the block
// finished, before the verdict reached the screen.
std::string verdict(const ModeRun& run, std::uint32_t run_number, bool check_picture) {
    const RunResult& r = run.result;
    if (r.stop == RunStop::LoadFailed)
        return "load failed: " + r.error;
#if CONFORM_VERDICT == 3
    if (r.cpu.R[12] != 0)
        return "first failed test " + std::to_string(r.cpu.R[12]);
    if (!r.at_self_branch)
        return "not in its idle loop";
#else
    if (r.results.done != RESULTS_DONE)
        return "never finished its results block";
#if CONFORM_VERDICT == 1
    if (r.results.count < 4 + (run_number != 0 ? 1u : 0u))
        return "results block too short";
    if (r.results.value[0] != 0)
        return "case " + hex(r.results.value[0]) + " got " + hex(r.results.value[1]) +
               ", expected " + hex(r.results.value[2]);
    if (r.results.value[3] == 0)
        return "no checks ran";
    if (run_number != 0 && r.results.value[4] != run_number)
        return "took itself for save run " + std::to_string(r.results.value[4]);
#elif CONFORM_VERDICT == 2
    if (r.results.value[0] <= 10)
        return "too few records";
    if (r.results.value[1] != 0)
        return std::to_string(r.results.value[1]) +
               " cases failed (the interpreter's own test lists them)";
#endif
#if CONFORM_VERDICT == 1 || defined(CONFORM_PICTURE)
    if (check_picture && !run.picture_verdict.empty())
        return "not the pass picture: " + run.picture_verdict;
#endif
#endif
    (void)run_number;
    (void)check_picture;
    return "";
}

void expect_pass(const ModeRun& run, const std::string& where, bool forced,
                 std::uint32_t run_number, std::vector<std::string>& known,
                 bool check_picture = true) {
    const std::string wrong = verdict(run, run_number, check_picture);
    if (wrong.empty())
        return;
    const std::string line = where + ": " + wrong + "; " + run.result.describe();
    if (const KnownFailure* k = known_failure("verdict: " + wrong, forced)) {
        std::printf("known failure: %s [%s]\n", line.c_str(), k->reason);
        known.push_back(where + ": " + wrong + ": " + k->reason);
    } else {
        ADD_FAILURE() << line;
    }
}

// Differences between two runs of one backend, each reported by name;
// answers the names of the ones that differed.
std::vector<std::string> compare(const RunResult& want, const RunResult& got,
                                 const std::string& where, const char* other) {
    std::vector<std::string> differ;
    auto check = [&](const char* what, std::uint64_t a, std::uint64_t b) {
        if (a == b)
            return;
        differ.push_back(what);
        const KnownFailure* k = known_failure(what);
        const std::string line = where + ": " + what + ": forced " + hex(a) + ", " + other + " " +
                                 hex(b) + " (" + std::to_string(static_cast<long long>(b - a)) +
                                 ")";
        if (k != nullptr)
            std::printf("known failure: %s [%s]\n", line.c_str(), k->reason);
        else
            ADD_FAILURE() << line;
    };
    check("frames", want.frames, got.frames);
    char name[32];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(name, sizeof name, "R%d", i);
        check(name, want.cpu.R[i], got.cpu.R[i]);
    }
    check("CPSR", want.cpu.cpsr, got.cpu.cpsr);
    for (int b = 0; b < 6; ++b) {
        std::snprintf(name, sizeof name, "R13 bank %d", b);
        check(name, want.cpu.r13_bank[b], got.cpu.r13_bank[b]);
        std::snprintf(name, sizeof name, "R14 bank %d", b);
        check(name, want.cpu.r14_bank[b], got.cpu.r14_bank[b]);
        std::snprintf(name, sizeof name, "SPSR bank %d", b);
        if (b != 0)
            check(name, want.cpu.spsr_bank[b], got.cpu.spsr_bank[b]);
    }
    for (int i = 0; i < 5; ++i) {
        std::snprintf(name, sizeof name, "banked R%d", 8 + i);
        check(name, want.cpu.fiq_r8_r12[i], got.cpu.fiq_r8_r12[i]);
        check(name, want.cpu.usr_r8_r12[i], got.cpu.usr_r8_r12[i]);
    }
    check("IWRAM hash", want.hashes.iwram, got.hashes.iwram);
    check("EWRAM hash", want.hashes.ewram, got.hashes.ewram);
    check("VRAM hash", want.hashes.vram, got.hashes.vram);
    check("palette hash", want.hashes.palette, got.hashes.palette);
    check("OAM hash", want.hashes.oam, got.hashes.oam);
    check("IO hash", want.hashes.io, got.hashes.io);
    check("picture hash", want.picture, got.picture);
    check("save chip size", want.save.size(), got.save.size());
    if (want.save.size() == got.save.size())
        check("save chip hash", fnv1a64(want.save.data(), want.save.size()),
              fnv1a64(got.save.data(), got.save.size()));
    check("cycle clock", want.clk, got.clk);
    check("sound samples", want.sound_samples, got.sound_samples);
    check("sound hash", want.sound_hash, got.sound_hash);
    // Everything else the machine holds (device internals, latches, the
    // clock chip), by the savestate each run leaves.
    const std::string state = first_state_difference(want.state, got.state);
    if (!state.empty()) {
        differ.push_back("savestate");
        const std::string line =
            where + ": savestate: first difference in " + state + " (forced / " + other + ")";
        if (const KnownFailure* k = known_failure("savestate"))
            std::printf("known failure: %s [%s]\n", line.c_str(), k->reason);
        else
            ADD_FAILURE() << line;
    }
    return differ;
}

class Modes : public ::testing::TestWithParam<std::uint32_t> {};

// Runs forced and translated to the same frame and compares them. `save` is
// the chip the runs start from; answers the forced run's chip afterwards.
std::vector<std::uint8_t> agree(std::uint32_t backend, const std::vector<std::uint8_t>& save,
                                std::uint32_t run_number, std::vector<std::string>& known) {
    const std::string where = std::string(CONFORM_NAME) + ", " + backend_name(backend) +
                              (run_number != 0 ? ", save run " + std::to_string(run_number) : "");
    // The frame to compare at: the forced run's verdict, shown on screen.
    RunConfig first = config(RunMode::ForcedInterpreter, backend);
    first.save_image = save;
    const ModeRun to_verdict = run(first);
    expect_pass(to_verdict, where + ", forced, at its verdict", true, run_number, known, false);
    if (to_verdict.result.stop == RunStop::LoadFailed ||
        to_verdict.result.stop == RunStop::FrameCap) {
        ADD_FAILURE() << where << ": no verdict in " << kMaxFrames
                      << " frames: " << to_verdict.result.describe();
        return {};
    }
    const std::uint64_t frames = to_verdict.result.frames + kFramesAfterDone;

    constexpr int kModes = 3;
    ModeRun runs[kModes];
    const RunMode modes[kModes] = {RunMode::ForcedInterpreter, RunMode::Translated,
                                   RunMode::Bridged};
    for (int i = 0; i < kModes; ++i) {
        RunConfig c = config(modes[i], backend);
        c.save_image = save;
        c.stop_at_done = false;
        c.stop_at_self_branch = false;
        c.max_frames = frames;
        const std::string state_name = std::string(CONFORM_NAME) +
                                       (backend == bios_hle::kBackendSoftware ? ".soft" : ".ours") +
                                       ".run" + std::to_string(run_number) + "." +
                                       mode_name(modes[i]);
        {
            // Every PC of the bridged run misses, which the strict switch aborts.
            const EnvCleared strict(modes[i] == RunMode::Bridged ? "HALVANE_STRICT_STATIC" : "");
            runs[i] = run(c, i == 0 && backend == bios_hle::kBackendTranslated && run_number <= 1,
                          state_name);
        }
        const std::string mode_where =
            where + ", " + mode_name(modes[i]) + " at frame " + std::to_string(frames);
        expect_pass(runs[i], mode_where, i == 0, run_number, known);
        std::printf("%s: %s sound=%llu samples\n", mode_where.c_str(),
                    runs[i].result.describe().c_str(),
                    static_cast<unsigned long long>(runs[i].result.sound_samples));
    }
    EXPECT_EQ(runs[1].result.misses, 0u) << where << ": translated run missed";
    EXPECT_EQ(runs[1].result.interpreted, std::uint64_t{kRewrittenInstructions})
        << where << ": the bridge ran guest code";
    EXPECT_NE(runs[2].result.interpreted, 0u) << where << ": the bridged run bridged nothing";
    for (int i = 1; i < kModes; ++i)
        for (const std::string& what :
             compare(runs[0].result, runs[i].result, where, mode_name(modes[i])))
            if (const KnownFailure* k = known_failure(what))
                known.push_back(where + ", " + mode_name(modes[i]) + ": " + what + ": " +
                                k->reason);
    return runs[0].result.save;
}

TEST_P(Modes, ForcedAndTranslatedPassAndAgree) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const std::uint32_t backend = GetParam();
    std::vector<std::string> known;
#ifdef CONFORM_SAVE
    const std::vector<std::uint8_t> chip = agree(backend, {}, 1, known);
    ASSERT_FALSE(chip.empty()) << "the first run left no save chip";
    agree(backend, chip, 2, known);
#else
    agree(backend, {}, 0, known);
#endif
    if (!known.empty() && !HasFailure()) {
        std::string all;
        for (const std::string& k : known)
            all += "\n  " + k;
        GTEST_SKIP() << "known failures:" << all;
    }
}

// What the program reports does not depend on which BIOS computed its calls:
// the forced runs of both backends leave the same results block (or R12).
TEST(Backends, LeaveTheSameReport) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    ModeRun runs[2];
    const std::uint32_t backends[2] = {bios_hle::kBackendTranslated, bios_hle::kBackendSoftware};
    for (int i = 0; i < 2; ++i) {
        runs[i] = run(config(RunMode::ForcedInterpreter, backends[i]));
        ASSERT_NE(runs[i].result.stop, RunStop::LoadFailed) << runs[i].result.error;
    }
    const RunResult& ours = runs[0].result;
    const RunResult& soft = runs[1].result;
    EXPECT_EQ(ours.cpu.R[12], soft.cpu.R[12]) << "R12, our BIOS against the software BIOS";
    EXPECT_EQ(ours.results.done, soft.results.done);
    ASSERT_EQ(ours.results.count, soft.results.count) << "results counts differ";
    for (std::uint32_t i = 0; i < ours.results.count && i < RESULTS_MAX_VALUES; ++i)
        EXPECT_EQ(ours.results.value[i], soft.results.value[i])
            << "results value " << i << ": our BIOS " << hex(ours.results.value[i])
            << ", software BIOS " << hex(soft.results.value[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Bios, Modes, ::testing::Values(bios_hle::kBackendTranslated, bios_hle::kBackendSoftware),
    [](const auto& info) {
        return std::string(info.param == bios_hle::kBackendSoftware ? "SoftwareBios" : "OurBios");
    });

#ifdef CONFORM_HEALED
// Built with CONFORM_HEALED, the program's translation leaves every second
// function out: run self-healed, into an empty cache and then from it, each
// run must pass and leave the machine the forced interpreter leaves.
std::size_t files_in(const std::string& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file(ec) ? 1 : 0;
    return n;
}

// Self-heal builds code of the ROM, the BIOS and the two work RAMs; code run
// from anywhere else (video memory) it refuses, and the bridge runs it.
bool healable(std::uint32_t pc) {
    pc &= ~1u;
    return pc <= 0x3FFFu || pc - 0x02000000u <= 0x3FFFFu || pc - 0x03000000u <= 0x7FFFu ||
           pc - 0x08000000u < 0x06000000u;
}

// Every heal asked for succeeded but those refused by where the code runs,
// and every missed PC ended healed but those.
void expect_healed_all(const RunResult& r, const std::string& where) {
    EXPECT_EQ(r.heal_failed, r.failed_heals.size()) << where;
    for (const std::uint32_t pc : r.failed_heals)
        EXPECT_FALSE(healable(pc)) << where << ": the heal of " << hex(pc) << " failed";
    for (const std::uint32_t pc : r.unhealed_misses)
        EXPECT_FALSE(healable(pc)) << where << ": missed " << hex(pc) << " never healed";
}

// With every heal in place, the bridge runs exactly the refused code.
void expect_bridged_refused_only(const RunResult& r, const std::string& where) {
    EXPECT_EQ(r.interpreted, std::uint64_t{kHealBridgedInstructions})
        << where << ": left-out or rewritten code ran on the bridge";
    EXPECT_EQ(kHealBridgedInstructions == 0, r.failed_heals.empty())
        << where << ": the bridge runs refused code, and only that";
}

TEST(Healed, ColdThenWarmCachePassAndAgree) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const std::uint32_t backend = bios_hle::kBackendTranslated;
#ifdef CONFORM_SAVE
    const std::uint32_t run_number = 1;
#else
    const std::uint32_t run_number = 0;
#endif
    const std::string where = std::string(CONFORM_NAME) + ", " + backend_name(backend);
    std::vector<std::string> known;
    const ModeRun to_verdict = run(config(RunMode::ForcedInterpreter, backend));
    expect_pass(to_verdict, where + ", forced, at its verdict", true, run_number, known, false);
    ASSERT_TRUE(to_verdict.result.stop != RunStop::LoadFailed &&
                to_verdict.result.stop != RunStop::FrameCap)
        << where << ": no verdict in " << kMaxFrames << " frames: " << to_verdict.result.describe();
    const std::uint64_t frames = to_verdict.result.frames + kFramesAfterDone;
    auto at_frames = [&](RunMode mode) {
        RunConfig c = config(mode, backend);
        c.stop_at_done = false;
        c.stop_at_self_branch = false;
        c.max_frames = frames;
        return c;
    };
    const ModeRun forced = run(at_frames(RunMode::ForcedInterpreter));

    TempDir cache;
    const EnvCleared strict("HALVANE_STRICT_STATIC");
    const EnvCleared cache_env("HALVANE_HEAL_CACHE");
    const EnvCleared cxx("HALVANE_HEAL_CXX");
    const EnvCleared recompile("HALVANE_SELFHEAL_RECOMPILE");
    const EnvCleared backend_env("HALVANE_HEAL_BACKEND");
    const EnvCleared sync("HALVANE_SYNC_OVERLAY_HEAL");
    const EnvCleared ram("HALVANE_RAM_OVERLAY_HEAL");
    // Left-out code copied to RAM heals too.
    setenv("HALVANE_RAM_OVERLAY_HEAL", "1", 1);
    RunConfig healed = at_frames(RunMode::Healed);
    healed.heal_cache = cache.path();

    // One self-healed run to the compared frame: it passes, agrees with the
    // forced run, and says what self-heal did.
    auto healed_run = [&](const char* what, std::string* where_out) {
        const ModeRun r = run(healed);
        *where_out = where + ", healed (" + what + ") at frame " + std::to_string(frames);
        const RunResult& h = r.result;
        std::printf("%s: %s warm_loaded=%llu healed=%llu native_calls=%llu interpreted=%llu\n",
                    where_out->c_str(), h.describe().c_str(),
                    static_cast<unsigned long long>(h.warm_loaded),
                    static_cast<unsigned long long>(h.healed),
                    static_cast<unsigned long long>(h.native_calls),
                    static_cast<unsigned long long>(h.interpreted));
        expect_pass(r, *where_out, false, run_number, known);
        compare(forced.result, h, *where_out, "healed");
        return r;
    };

    std::string cold_where;
    const ModeRun cold = healed_run("cold cache", &cold_where);
    // Without misses the run proves nothing about self-heal.
    EXPECT_GT(cold.result.misses, 0u) << cold_where << ": no left-out function ran";
    EXPECT_EQ(cold.result.warm_loaded, 0u) << cold_where << ": the cache was not empty";
    // A program may never come back to code it ran once; the runs below call
    // every left-out function natively.
    expect_healed_all(cold.result, cold_where);

    // Code the cold run's bridges ran inside a bridged caller never missed;
    // now reached from native callers it does. Healed at the miss, each
    // left-out function that runs is then called natively, none bridged.
    setenv("HALVANE_SYNC_OVERLAY_HEAL", "1", 1);
    std::string topped_where;
    const ModeRun topped = healed_run("at each miss", &topped_where);
    unsetenv("HALVANE_SYNC_OVERLAY_HEAL");
    expect_healed_all(topped.result, topped_where);
    expect_bridged_refused_only(topped.result, topped_where);
    EXPECT_GT(topped.result.native_calls, 0u) << topped_where << ": no healed function ran";

    // The cache alone: a compiler that does not exist (a compile tried is a
    // failed heal), and no new file.
    const std::size_t cached = files_in(cache.path());
    setenv("HALVANE_HEAL_CXX", (cache.path() + "/no-such-compiler").c_str(), 1);
    std::string warm_where;
    const ModeRun warm = healed_run("warm cache", &warm_where);
    EXPECT_GT(warm.result.warm_loaded, 0u) << warm_where << ": nothing loaded from the cache";
    expect_healed_all(warm.result, warm_where);
    EXPECT_EQ(files_in(cache.path()), cached) << warm_where << ": the cache changed";
    expect_bridged_refused_only(warm.result, warm_where);
    EXPECT_GT(warm.result.native_calls, 0u) << warm_where << ": no healed function ran natively";
    if (!known.empty() && !HasFailure()) {
        std::string all;
        for (const std::string& k : known)
            all += "\n  " + k;
        GTEST_SKIP() << "known failures:" << all;
    }
}
#endif

} // namespace
} // namespace halvane::test

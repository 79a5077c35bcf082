// Self-heal: the compiler run (through fake compilers that record what they
// get), the backend and switch tables, the choice of code image, and whole
// heals with the host compiler into a temporary cache.
#include "gba/bios_image.hpp"
#include "gba/bus/bus.hpp"
#include "gba/digest/crc32.hpp"
#include "platform/exe_dir.hpp"
#include "platform/process.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/heal.hpp"
#include "runtime/selfheal/overlay.hpp"
#include "runtime/selfheal/run_seams.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using halvane::test::TempDir;

// Where the ROM image starts in guest memory. An offset into the image plus this gives the PC, so
// the code at 0x100 is asked for as 0x08000100.
constexpr std::uint32_t kRom = 0x08000000;
// The dash used in the error text, spelled as its UTF-8 bytes.
constexpr const char* kDash = "\xE2\x80\x94";

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string, which
// gone() takes as a sign that the process has ended.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file that does not exist gives no lines, so a compiler that was not run counts as zero calls.
std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// An executable shell script; it is run from an argv, as any compiler.
std::string write_script(const std::string& path, const std::string& body) {
    // The stream is a temporary and closes at the end of this statement. The script has to be
    // complete and closed before it is run, since Linux refuses to execute a file that is still
    // open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
    return path;
}

// The error code keeps a missing folder from throwing; the result is then empty. Directory order
// is unspecified, hence the sort.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Stores a halfword low byte first, as the guest reads it. There is no bounds check, so at + 1
// must lie inside the image.
void put16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t v) {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The same for a word: four bytes from at, lowest first, all of which must be inside the image.
void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Sets an environment variable for one scope and puts back the earlier state, including having
// been unset. The name is kept as a pointer and must outlive the object; the tests pass string
// literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before the variable is changed, since the pointer from getenv
        // may no longer be valid after setenv.
        if (const char* old = std::getenv(name))
            old_ = old;
        // Kept apart from the text so that a variable that was set but empty is restored as empty
        // and not removed.
        had_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A ROM of Thumb "adds r0, #1; bx lr" at 0x100, ARM "bx lr" at 0x200, and
// a Thumb function cut off by the image's end; the bus attached.
class Heal : public ::testing::Test {
protected:
    // Starts from clean self-heal state, then builds the ROM, attaches the bus to it and points
    // the cache into the temporary folder. The bus holds a raw pointer into the vector, so the ROM
    // must not be resized after this.
    void SetUp() override {
        halvane::self_heal_reset_for_tests();
        rom.assign(0x400, 0);
        put16(rom, 0x100, 0x3001); // adds r0, #1
        put16(rom, 0x102, 0x4770); // bx lr
        put32(rom, 0x200, 0xE12FFF1E);
        // The last halfword of the 0x400-byte image: an add with no return after it.
        put16(rom, 0x3FE, 0x3001); // runs on past the end
        bus = std::make_unique<gba::GbaBus>();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        // The remapping keeps its own copy of the size, so both must be set to the same value.
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get());
        self_heal_fill_overlay_callbacks();
        halvane::self_heal_set_cache_base_for_tests(dir.file("cache"));
    }
    // Runs while the ROM and the bus are still alive, because the fixture's members are destroyed
    // after it. The worker is stopped before the state it uses is reset.
    void TearDown() override {
        self_heal_shutdown();
        halvane::self_heal_reset_for_tests();
        // Replaces the 300 ms limit set by the hung compiler test, so that it does not carry over
        // to other tests.
        halvane::self_heal_set_compile_limit_for_tests(std::chrono::milliseconds{0});
        halvane::runtime_reset_for_tests();
    }

    // Describes a heal from the ROM image. The job borrows the fixture's bytes and does not own
    // them. The PC goes in as given, odd or out of range, because some tests depend on that.
    HealJob job(std::uint32_t pc, bool thumb) const {
        HealJob j;
        j.pc = pc;
        j.thumb = thumb;
        j.image = rom.data();
        j.image_size = rom.size();
        j.image_base = kRom;
        return j;
    }
    // Asks for the folder each time, so it follows a test that changes the cache base.
    std::string cache() const { return self_heal_cache_dir(HealBackend::kGcc); }
    // Builds or loads one overlay with the gcc backend. With compile false an object already in
    // the folder may be loaded, but nothing is compiled. Callers that care only about success
    // leave out the last argument, and the overlay then goes into a local.
    bool build(const HealJob& j, const std::string& in, bool compile, std::string* error,
               LoadedOverlay* out = nullptr) {
        LoadedOverlay local;
        return self_heal_build_overlay(j, in, &g_overlay_callbacks, compile, HealBackend::kGcc,
                                       out != nullptr ? out : &local, error);
    }
    // A compiler that appends a line to calls.txt and then runs the host's.
    std::string counting_compiler(const std::string& extra = "") {
        // The call is counted first, then the extra commands run, then exec replaces the shell
        // with the real compiler. Quoting "$@" passes each argument on unchanged, so the build
        // works as it would without the script.
        return write_script(dir.file("counting-cc"), "echo x >> '" + dir.file("calls.txt") + "'\n" +
                                                         extra + "exec '" + host_compiler() +
                                                         "' \"$@\"\n");
    }
    // Counts the runs of a script that logs to calls.txt since that file was last removed.
    std::size_t compiler_calls() const { return lines_of(dir.file("calls.txt")).size(); }
    // Uses the compiler that self-heal itself finds on the path, and a fixed location if it finds
    // none.
    static std::string host_compiler() {
        const std::string& found = self_heal_path_probe();
        return found.empty() ? std::string("/usr/bin/cc") : found;
    }

    TempDir dir;
    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus;
};

// --- the compiler run ---

TEST_F(Heal, TheCompilerGetsEveryArgumentWholeAndItsFolderLeadsPath) {
    const std::string record = dir.file("argv.txt");
    // Writes PATH, the script's own name and then each argument on a line of its own, so an
    // argument split at a space would show up as two lines. The exit status of 1 makes the build
    // fail after the record is written.
    const std::string fake = write_script(
        dir.file("fake-cc"), "printf '%s\\n' \"$PATH\" \"$0\" \"$@\" > '" + record + "'\nexit 1\n");
    ScopedEnv cxx("HALVANE_HEAL_CXX", fake);
    // A folder name with a space, a quote, a command substitution and a semicolon. If a shell
    // parsed the command, the name would break apart or create a file called x, which is checked
    // for below.
    const std::string odd = dir.file("a b'c$(touch x);d");
    halvane::self_heal_set_cache_base_for_tests(odd);
    const std::string folder = cache();

    std::string error;
    EXPECT_FALSE(build(job(0x08000100, true), folder, true, &error));

    const std::vector<std::string> got = lines_of(record);
    ASSERT_GE(got.size(), 3u);
    // PATH must begin with the folder of the compiler, followed by the separator and the rest.
    EXPECT_EQ(got[0].rfind(dir.path() + ":", 0), 0u) << got[0];
    EXPECT_EQ(got[1], fake);
    // Cached files are named by the PC in eight hex digits, the CRC of the code and a letter for
    // the mode, t for Thumb.
    const std::string stem = (fs::path(folder) / "08000100_").string(); // the CRC follows
    const std::string c = got.back();
    EXPECT_EQ(c.rfind(stem, 0), 0u) << c;
    EXPECT_EQ(c.substr(c.size() - 4), "_t.c");
    // Gives the index of an argument, or the size of the list if it is absent; that is why the
    // checks below compare against the size.
    auto at = [&](const std::string& arg) {
        return std::find(got.begin(), got.end(), arg) - got.begin();
    };
    const std::size_t o = at("-o");
    ASSERT_LT(o + 1, got.size());
    // Dropping the two characters of ".c" leaves the shared stem. The compiler writes to a
    // temporary name that carries the process id, so another process building the same function
    // uses a different file.
    EXPECT_EQ(got[o + 1], c.substr(0, c.size() - 2) + "." + std::to_string(::getpid()) + ".so.tmp");
    for (const std::string& flag :
         {std::string("-fPIC"), std::string("-shared"), std::string("-fexceptions"),
          "-I" + std::string(HALVANE_TEST_SOURCE_ROOT) + "/src/runtime",
          "-I" + std::string(HALVANE_TEST_SOURCE_ROOT) + "/src"})
        EXPECT_LT(static_cast<std::size_t>(at(flag)), got.size()) << flag;
    // The language is stated just before the source, which comes last, so these are the final
    // three arguments.
    EXPECT_EQ(got[got.size() - 3], "-x");
    EXPECT_EQ(got[got.size() - 2], "c");

    EXPECT_FALSE(fs::exists("x")) << "a shell ran the command";
    EXPECT_FALSE(fs::exists(dir.file("x")));
    const std::string log = c.substr(0, c.size() - 2) + ".log";
    // The message gives the exit status, the source and the log, and the checks below make sure
    // that both files are kept after a failure.
    EXPECT_EQ(error, "gcc exit 1 compiling " + c + " " + kDash + " see " + log);
    EXPECT_TRUE(fs::exists(c));
    EXPECT_TRUE(fs::exists(log));
    // A failed build must not leave its temporary output in the cache folder.
    for (const std::string& f : files_in(folder))
        EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The folder holds code that gets loaded into this process, so it is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Heal, AMissingCompilerIsNotStarted) {
    std::string error;
    // When the compiler cannot be started the result is -1, which no real exit status can be, and
    // the error gives the system's reason.
    EXPECT_EQ(self_heal_run_compiler({dir.file("no-such-cc"), "-v"}, dir.file("log"), &error), -1);
    EXPECT_EQ(error, "posix_spawn(compiler) failed: No such file or directory");

    ScopedEnv cxx("HALVANE_HEAL_CXX", dir.file("no-such-cc"));
    EXPECT_FALSE(build(job(0x08000100, true), cache(), true, &error));
    // A whole build carries the same -1 through into its own message.
    EXPECT_NE(error.find("gcc exit -1 compiling "), std::string::npos) << error;
}

// Polls for up to two seconds (200 times 10 ms) until the process is gone. A zombie counts as
// gone: it has been killed and is just waiting for its parent to collect it.
bool gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
        // The process name in this file is in parentheses and may itself contain spaces or
        // parentheses, so the search is for the last closing one. The state letter stands two
        // characters after it.
        const std::size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Killing the compiler alone is not enough, as a driver may have started other programs that would
// go on running. The script writes the pid of its child first and then its own.
TEST_F(Heal, AHungCompilerIsKilledWithItsChildren) {
    const std::string pids = dir.file("pids");
    const std::string fake =
        write_script(dir.file("hung-cc"),
                     "sleep 100 &\necho $! > '" + pids + "'\necho $$ >> '" + pids + "'\nwait\n");
    // Far shorter than the 100 seconds the child sleeps, so only the limit can end the run this
    // soon.
    halvane::self_heal_set_compile_limit_for_tests(std::chrono::milliseconds(300));
    std::string error;
    // Death by a signal is reported as a shell would do it, 128 plus the signal number: 128 + 9 =
    // 137.
    EXPECT_EQ(self_heal_run_compiler({fake}, dir.file("log"), &error), 128 + SIGKILL);
    const std::vector<std::string> got = lines_of(pids);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(gone(std::stoi(got[0]))) << "the child lives on";
    EXPECT_TRUE(gone(std::stoi(got[1])));
}

// --- tables ---

TEST_F(Heal, BackendChoice) {
    ::unsetenv("HALVANE_HEAL_BACKEND");
    // Taken with the variable unset, this is the host's own answer. The unknown and the empty
    // value in the table must both fall back to it.
    const HealBackend detected = self_heal_detect_backend();
    struct Case {
        const char* value;
        HealBackend want;
    };
    for (const Case& c :
         {Case{"gcc", HealBackend::kGcc}, Case{"tcc", HealBackend::kTcc},
          Case{"auto-no-gcc", HealBackend::kTcc}, Case{"clang", detected}, Case{"", detected}}) {
        ScopedEnv backend("HALVANE_HEAL_BACKEND", c.value);
        EXPECT_EQ(self_heal_detect_backend(), c.want) << c.value;
    }
    EXPECT_STREQ(self_heal_backend_name(HealBackend::kTcc), "tcc");
    // A value outside the enumeration still gives a name, that of the default backend.
    EXPECT_STREQ(self_heal_backend_name(static_cast<HealBackend>(7)), "gcc");
}

// The source tree wins while it holds the overlay header, except that
// auto-no-gcc asks for the toolchain's headers beside the executable.
TEST_F(Heal, IncludeFlagsChoice) {
    const std::string toolchain =
        "-I" + (fs::path(halvane::platform::executable_dir()) / "overlay_toolchain/include")
                   .generic_string();
    {
        ScopedEnv backend("HALVANE_HEAL_BACKEND", "auto-no-gcc");
        // This value selects the bundled headers alone; the source tree's folders must not be
        // mixed in.
        EXPECT_EQ(self_heal_include_flags(), std::vector<std::string>{toolchain});
    }
    for (const char* value : {"gcc", "tcc", ""}) {
        ScopedEnv backend("HALVANE_HEAL_BACKEND", value);
        const std::vector<std::string> flags = self_heal_include_flags();
        ASSERT_EQ(flags.size(), 2u) << value;
        // Skips the two characters of "-I" to get the folder, which must really hold the overlay
        // header.
        EXPECT_TRUE(fs::exists(flags[0].substr(2) + "/overlay_runtime_arm.h")) << flags[0];
    }
    // Both this and the flags below are taken after the scoped values have been undone, so the two
    // calls see the same environment.
    const std::vector<std::string> argv =
        self_heal_compile_argv(HealBackend::kGcc, "out.so.tmp", "in.c");
    const std::vector<std::string> flags = self_heal_include_flags();
    // A subsequence search: the flags must stand next to each other and in the same order within
    // the command.
    EXPECT_NE(std::search(argv.begin(), argv.end(), flags.begin(), flags.end()), argv.end());
}

TEST_F(Heal, ATccHealFailsBeforeAnythingIsSpawned) {
    // Leaves a marker file if it is ever run, which proves below that the refusal comes before any
    // process is started.
    const std::string fake = write_script(dir.file("tcc"), "touch '" + dir.file("ran") + "'\n");
    ScopedEnv tcc("HALVANE_HEAL_TCC", fake);
    ScopedEnv backend("HALVANE_HEAL_BACKEND", "auto-no-gcc");
    ASSERT_EQ(self_heal_detect_backend(), HealBackend::kTcc);
    LoadedOverlay out;
    std::string error;
    EXPECT_FALSE(
        self_heal_build_overlay(job(0x08000100, true), self_heal_cache_dir(HealBackend::kTcc),
                                &g_overlay_callbacks, true, HealBackend::kTcc, &out, &error));
    EXPECT_EQ(error, "tcc overlays cannot be unwound through on this host");
    EXPECT_FALSE(fs::exists(dir.file("ran")));
}

// The values that switch recompilation off are matched exactly: "0", "false" and "off" do, while
// "00" and "OFF" leave it on.
TEST_F(Heal, RecompileSwitch) {
    ScopedEnv root("HALVANE_HEAL_CACHE", dir.file("root"));
    struct Case {
        const char* value;
        bool enabled;
    };
    for (const Case& c : {Case{"00", true}, Case{"OFF", true}, Case{"1", true}, Case{"0", false},
                          Case{"false", false}, Case{"off", false}}) {
        // Each case needs a fresh start so that the new value is read and the previous answer is
        // not reused.
        halvane::self_heal_reset_for_tests();
        ScopedEnv recompile("HALVANE_SELFHEAL_RECOMPILE", c.value);
        testing::internal::CaptureStdout();
        self_heal_init("ignored", "abc", gba::BiosImage{});
        // Stops self-heal before the capture ends, so its whole output is in the text and no
        // worker is left for the next case.
        self_heal_shutdown();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(self_heal_enabled(), c.enabled) << c.value;
        if (c.enabled)
            EXPECT_NE(out.find("self_heal_recompile=ENABLED backend="), std::string::npos) << out;
        else
            EXPECT_EQ(out, "self_heal_recompile=DISABLED (HALVANE_SELFHEAL_RECOMPILE=0 - pure "
                           "Stage-1 interpreter bridge this session)\n");
    }
}

TEST_F(Heal, ImageChoice) {
    // EWRAM's last halfword: Thumb "bx lr".
    put16(rom, 0, 0);
    // The bytes of 0x4770, low byte first, in the final two places of EWRAM, so a function
    // starting there ends exactly at the end of the region.
    bus->ewram[gba::kEwramSize - 2] = 0x70;
    bus->ewram[gba::kEwramSize - 1] = 0x47;
    const std::string fake =
        write_script(dir.file("fake-cc"), "echo x >> '" + dir.file("calls.txt") + "'\nexit 1\n");
    ScopedEnv cxx("HALVANE_HEAL_CXX", fake);
    ScopedEnv ram("HALVANE_RAM_OVERLAY_HEAL", "1");
    // Makes self-heal active without the full start, so ROM jobs would stay in the queue where the
    // test can count them.
    halvane::self_heal_set_active_for_tests(true, HealBackend::kGcc, cache());
    struct Case {
        const char* what;
        std::uint32_t pc;
        bool compiled;
    };
    // The third row is odd on purpose. For Thumb its bit zero is cleared, so 0x0203FFFF means the
    // halfword at 0x0203FFFE, which is still inside. The next address, 0x02040000, is outside and
    // must be refused without reaching the compiler.
    const Case cases[] = {
        {"BIOS with an empty copy", 0x00000100, false},
        {"ROM past its end", kRom + 0x400, false},
        {"EWRAM's last byte", 0x0203FFFF, true},
        {"one past EWRAM", 0x02040000, false},
    };
    for (const Case& c : cases) {
        // Clears the call log so that the count below belongs to this case alone.
        fs::remove(dir.file("calls.txt"));
        std::uint64_t failed_before = 0, failed = 0;
        // The failure count adds up over the cases, so each one is judged by the difference.
        self_heal_stats(nullptr, nullptr, nullptr, &failed_before);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(self_heal_request(c.pc, true)) << c.what;
        testing::internal::GetCapturedStderr();
        self_heal_stats(nullptr, nullptr, nullptr, &failed);
        // A refused address and a failed compile both count as one failure; the number of compiler
        // calls tells them apart.
        EXPECT_EQ(failed, failed_before + 1) << c.what;
        EXPECT_EQ(compiler_calls(), c.compiled ? 1u : 0u) << c.what;
        // A RAM request is built within the call itself, and a refused one is dropped, so neither
        // leaves anything in the queue.
        EXPECT_EQ(halvane::self_heal_queued_jobs_for_tests(), 0u) << c.what;
    }
}

// --- whole heals with the host compiler ---

TEST_F(Heal, AThumbTargetWithBitZeroGetsTheEvenStem) {
    ScopedEnv cxx("HALVANE_HEAL_CXX", counting_compiler());
    LoadedOverlay out;
    std::string error;
    ASSERT_TRUE(build(job(0x08000101, true), cache(), true, &error, &out)) << error;
    // The CRC covers just the function's own bytes: two halfwords, 4 bytes, from offset 0x100.
    const std::uint32_t crc = gba::crc32_compute(rom.data() + 0x100, 4);
    char name[40];
    std::snprintf(name, sizeof name, "08000100_%08X_t.so", static_cast<unsigned>(crc));
    EXPECT_TRUE(fs::exists(fs::path(cache()) / name)) << name;
    // The odd PC asked for is stored even, and the end is the first address after the function:
    // 0x08000100 + 4.
    EXPECT_EQ(out.pc, 0x08000100u);
    EXPECT_EQ(out.end, 0x08000104u);
    EXPECT_EQ(out.crc, crc);
    EXPECT_NE(out.entry, nullptr);

    // Runs like the interpreter would: r0 + 1, back to LR.
    g_cpu = GbaCpuState{};
    // System mode with the Thumb bit set, the state in which a Thumb function is entered.
    g_cpu.cpsr = 0x1F | CPSR_T_BIT;
    g_cpu.R[0] = 41;
    // Bit zero of the link register keeps the guest in Thumb on return. The pushed return address
    // below is the same one without that bit.
    g_cpu.R[14] = 0x08000301;
    runtime_call_push_return(0x08000300); // back to the host, natively
    // A large budget, so the function is not cut short before it returns.
    g_runtime_budget = std::int64_t{1} << 30;
    out.entry();
    EXPECT_EQ(g_cpu.R[0], 42u);
}

// The finder stops at the image's end, so a function running past it is cut
// there and never reaches past the bytes it was found in.
TEST_F(Heal, AFunctionRunningPastTheImageIsCutAtItsEnd) {
    // The end is reported as 0x08000400, one halfword after the start at 0x080003FE, although the
    // code has no return there.
    std::uint32_t end = 0;
    EXPECT_FALSE(emit_overlay_source(0x080003FE, true, rom.data(), rom.size(), kRom, &end).empty());
    EXPECT_EQ(end, kRom + 0x400);
    std::string error;
    // Load-only gets as far as looking for the object, which shows that the cut function was
    // accepted and just is not in the cache.
    EXPECT_FALSE(build(job(0x080003FE, true), cache(), false, &error));
    EXPECT_EQ(error, "no cached DLL (load-only)");
    EXPECT_FALSE(fs::exists(cache())) << "load-only writes nothing";
}

TEST_F(Heal, APcOutsideTheImageWritesNoFile) {
    std::string error;
    // The first address after the image. Compiling is allowed here, so it is the range check that
    // stops the build, and it has to come before the folder is made.
    EXPECT_FALSE(build(job(kRom + 0x400, true), cache(), true, &error));
    EXPECT_EQ(error, "overlay PC is outside the supplied code image");
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(Heal, LoadOnlyWithoutACachedObject) {
    std::string error;
    // A valid ARM function this time, so the missing object is the sole reason for the failure.
    EXPECT_FALSE(build(job(0x08000200, false), cache(), false, &error));
    EXPECT_EQ(error, "no cached DLL (load-only)");
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(Heal, AJobAskedForTwiceIsBuiltOnce) {
    ScopedEnv cxx("HALVANE_HEAL_CXX", counting_compiler());
    halvane::self_heal_set_active_for_tests(true, HealBackend::kGcc, cache());
    EXPECT_FALSE(self_heal_request(0x08000100, true));
    // With bit zero cleared this is the PC already asked for, so it must join the waiting job and
    // not add another.
    EXPECT_FALSE(self_heal_request(0x08000101, true));
    EXPECT_EQ(halvane::self_heal_queued_jobs_for_tests(), 1u);
    std::uint64_t inflight = 0;
    self_heal_stats(nullptr, nullptr, &inflight, nullptr);
    // A queued job already counts as in flight, before any compiler has started.
    EXPECT_EQ(inflight, 1u);

    // A second build of the same function finds the first one's object.
    std::string error;
    ASSERT_TRUE(build(job(0x08000100, true), cache(), true, &error)) << error;
    // The first call compiles and the second loads the object left in the cache, so the counter
    // stays at one.
    ASSERT_TRUE(build(job(0x08000100, true), cache(), true, &error)) << error;
    EXPECT_EQ(compiler_calls(), 1u);
}

TEST_F(Heal, AnotherBuildsObjectInPlaceLoads) {
    ScopedEnv cxx("HALVANE_HEAL_CXX", counting_compiler());
    std::string error;
    ASSERT_TRUE(build(job(0x08000200, false), cache(), true, &error)) << error;
    const std::string other = dir.file("other");
    // The folder has to exist before the copies, and it is made the way self-heal makes its own.
    self_heal_make_cache_dir(other);
    // Copies the objects but not the sources or logs, so the object alone must be enough for the
    // build in the other folder.
    for (const std::string& f : files_in(cache()))
        if (f.size() > 3 && f.compare(f.size() - 3, 3, ".so") == 0)
            fs::copy_file(fs::path(cache()) / f, fs::path(other) / f);
    LoadedOverlay out;
    ASSERT_TRUE(build(job(0x08000200, false), other, true, &error, &out)) << error;
    EXPECT_NE(out.entry, nullptr);
    // One call from the first build; compiling was allowed in the second but not needed.
    EXPECT_EQ(compiler_calls(), 1u);
}

TEST_F(Heal, AResultPostedDuringTheJoinIsRegistered) {
    // The delay keeps the compile running long enough for the shutdown to begin before the result
    // is posted.
    ScopedEnv cxx("HALVANE_HEAL_CXX", counting_compiler("sleep 0.3\n"));
    ScopedEnv root("HALVANE_HEAL_CACHE", dir.file("root"));
    testing::internal::CaptureStdout();
    self_heal_init("", "abc", gba::BiosImage{});
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(self_heal_request(0x08000100, true));
    // Waits up to one second for the worker to take the job. An empty queue means that it is being
    // built, so the shutdown has to wait for it and not discard it.
    for (int i = 0; i < 500 && halvane::self_heal_queued_jobs_for_tests() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    self_heal_shutdown();
    // The result arrives while the shutdown is joining the worker, so the results must be
    // collected once more after the join.
    EXPECT_TRUE(self_heal_lookup(0x08000100, true, nullptr));
    // Starts at one so that the check fails if the call leaves it untouched.
    std::uint64_t inflight = 1;
    self_heal_stats(nullptr, nullptr, &inflight, nullptr);
    EXPECT_EQ(inflight, 0u);
}

TEST_F(Heal, WarmLoadTakesOnlyCurrentRomAndBiosObjects) {
    ScopedEnv cxx("HALVANE_HEAL_CXX", counting_compiler());
    ScopedEnv root("HALVANE_HEAL_CACHE", dir.file("root"));
    // The same folder that starting with "abc" under this root will use, so the object built here
    // is where the warm load looks.
    halvane::self_heal_set_cache_base_for_tests(dir.file("root") + "/abc");
    std::string error;
    ASSERT_TRUE(build(job(0x08000100, true), cache(), true, &error)) << error;
    std::string built;
    // Picks out the object by its length: 8 for the PC, 1 for the underscore, 8 for the CRC, 2 for
    // "_t" and 3 for ".so" make 22, with ".so" at index 19.
    for (const std::string& f : files_in(cache()))
        if (f.size() == 22 && f.compare(19, 3, ".so") == 0)
            built = f;
    ASSERT_FALSE(built.empty());
    const fs::path folder(cache());
    // The same function under an older CRC, and an EWRAM function.
    fs::copy_file(folder / built, folder / "08000100_DEADBEEF_t.so");
    fs::copy_file(folder / built, folder / "02000000_00000000_t.so");
    // Only the two misnamed copies are left. Both contain working code, so what decides is whether
    // the name fits the current image.
    fs::remove(folder / built);

    // One complete start and stop. The reset drops what an earlier round registered, so the
    // lookups afterwards show what this round loaded.
    auto warm = [&] {
        halvane::self_heal_reset_for_tests();
        testing::internal::CaptureStdout();
        self_heal_init("", "abc", gba::BiosImage{});
        self_heal_shutdown();
        return testing::internal::GetCapturedStdout();
    };
    std::string out = warm();
    EXPECT_NE(out.find("backend=gcc"), std::string::npos) << out;
    EXPECT_NE(out.find("warm_loaded=0"), std::string::npos) << out;
    EXPECT_FALSE(self_heal_lookup(0x08000100, true, nullptr));
    EXPECT_FALSE(self_heal_lookup(0x02000000, true, nullptr));
    // Objects that do not match are passed over, not deleted.
    EXPECT_TRUE(fs::exists(folder / "08000100_DEADBEEF_t.so"));
    EXPECT_TRUE(fs::exists(folder / "02000000_00000000_t.so"));

    // The same bytes go back under the right name, and now they are loaded.
    fs::copy_file(folder / "08000100_DEADBEEF_t.so", folder / built);
    out = warm();
    EXPECT_NE(out.find("warm_loaded=1"), std::string::npos) << out;
    EXPECT_TRUE(self_heal_lookup(0x08000100, true, nullptr));
    // The single call is the build at the top; neither warm load compiled anything.
    EXPECT_EQ(compiler_calls(), 1u);
}

TEST_F(Heal, ARamEntryWhoseBytesChangedIsErasedAtDispatch) {
    ScopedEnv cxx("HALVANE_HEAL_CXX", counting_compiler());
    ScopedEnv ram("HALVANE_RAM_OVERLAY_HEAL", "1");
    halvane::self_heal_set_active_for_tests(true, HealBackend::kGcc, cache());
    // Offset 0x100 in this array is guest address 0x03000100, and each halfword is stored low byte
    // first.
    bus->iwram[0x100] = 0x01; // adds r0, #1
    bus->iwram[0x101] = 0x30;
    bus->iwram[0x102] = 0x70; // bx lr
    bus->iwram[0x103] = 0x47;
    // True straight away, because a RAM heal is compiled and registered within the call.
    ASSERT_TRUE(self_heal_request(0x03000100, true));
    EXPECT_NE(self_heal_take_entry(0x03000100, 1), nullptr);
    // Changes the low byte of the first halfword from 0x3001 to 0x3002, so the registered code no
    // longer matches what is in memory.
    bus->iwram[0x100] = 0x02; // adds r0, #2
    // The bytes are compared when the entry is taken. The lookup below shows that the stale entry
    // was removed and not just skipped.
    EXPECT_EQ(self_heal_take_entry(0x03000100, 1), nullptr);
    EXPECT_FALSE(self_heal_lookup(0x03000100, true, nullptr));
    ASSERT_TRUE(self_heal_request(0x03000100, true)) << "heals afresh";
    // The new bytes have another CRC and so another file name, which means that the first object
    // cannot be reused.
    EXPECT_EQ(compiler_calls(), 2u);
}

// Counts how often dispatch chose the translated copy; the test sets it to zero before use.
int g_translated_runs = 0;
void translated_ram_routine() {
    ++g_translated_runs;
}
// Stands at the address the routine returns to, so that dispatch finds a translated target there.
void translated_caller() {}

// Translated RAM code rewritten after it ran is healed from the bytes there
// now and runs natively; the bridge runs none of it.
TEST_F(Heal, RewrittenTranslatedRamCodeHealsFromItsNewBytes) {
    ScopedEnv cxx("HALVANE_HEAL_CXX", counting_compiler());
    ScopedEnv ram("HALVANE_RAM_OVERLAY_HEAL", "1");
    halvane::self_heal_set_active_for_tests(true, HealBackend::kGcc, cache());
    // One Thumb row for the RAM routine and one ARM row for its caller. The array is local, so the
    // tables have to be taken out again before the test ends.
    const DispatchEntry rows[] = {{0x03000100, 1, 0, 2, translated_ram_routine},
                                  {0x08000200, 0, 0, 0, translated_caller}};
    runtime_set_dispatch_tables_for_test(rows, 2, nullptr, 0);
    coverage_reset();
    g_translated_runs = 0;
    // Written through the bus, as guest code would write it, and not straight into the array.
    bus->write16(0x03000100, 0x3001); // adds r0, #1
    bus->write16(0x03000102, 0x4770); // bx lr
    // System mode (0x1F) plus the Thumb bit (0x20), matching the odd target below.
    g_cpu.cpsr = 0x3F;
    // The bytes have not changed since they were written, so the translated copy is the one that
    // runs.
    runtime_dispatch(0x03000101);
    EXPECT_EQ(g_translated_runs, 1);

    bus->write16(0x03000100, 0x3002); // adds r0, #2
    g_cpu.cpsr = 0x3F;
    g_cpu.R[0] = 5;
    // An even return address, so the routine goes back to ARM state at the caller's row and causes
    // no further miss.
    g_cpu.R[14] = 0x08000200;
    runtime_dispatch(0x03000101);
    runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
    EXPECT_EQ(g_translated_runs, 1) << "the translated copy ran again";
    // The new code adds 2 to 5. The old instruction would give 6, and the translated copy would
    // leave 5.
    EXPECT_EQ(g_cpu.R[0], 7u) << "not the code as rewritten";
    EXPECT_TRUE(self_heal_lookup(0x03000100, true, nullptr));
    // The heal has to be ready within the same dispatch, so not one instruction is left for the
    // interpreter.
    EXPECT_EQ(coverage_interpreted_insns(), 0u) << "the bridge ran it";
    EXPECT_EQ(compiler_calls(), 1u);
}

} // namespace

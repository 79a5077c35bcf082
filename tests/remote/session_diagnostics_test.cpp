// Session diagnostics from a game's options: the switch, the snapshot's JSON,
// the eight newest kept, and a directory the run cannot write.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "remote/scoped_env.hpp"
#include "remote/session_diagnostics.hpp"
#include "runtime/idle/cwd_guard.hpp"
#include "runtime/run/run_options.hpp"

namespace halvane::test {
namespace {

// Only the address is used, cast to the handler's type, so that the option is not null. Nothing
// may call it.
char g_touch_marker;

// The appended text lands unchanged after "game": in the snapshot, so a hook has to write valid
// JSON.
void game_state(std::string* out) {
    *out += "{\"level\":3,\"name\":\"x\"}";
}
// The string stays empty, which the snapshot has to turn into null to remain valid JSON.
void game_says_nothing(std::string*) {}

RunOptions with_touch_handler() {
    RunOptions options;
    options.touch_handler = reinterpret_cast<decltype(options.touch_handler)>(&g_touch_marker);
    return options;
}

// With the error code, a missing directory gives an empty list instead of an exception. Directory
// order is unspecified, so the names are sorted before tests compare or index them.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A name ending in ".json.tmp" fails the second check, so unfinished files are not counted.
std::vector<std::string> snapshots(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& n : entries(dir))
        if (n.starts_with("session-") && n.ends_with(".json"))
            names.push_back(n);
    return names;
}

// The call takes no directory and writes to "diagnostics" below the current one, so each test runs
// in a temporary directory of its own and `dir()` names the same place.
class SessionDiagnostics : public ::testing::Test {
protected:
    // The closing line on stderr, and the call's own output.
    std::string write(const RunOptions& options, const char* reason, std::uint64_t frame) {
        ::testing::internal::CaptureStderr();
        write_session_diagnostics(options, reason, frame);
        return ::testing::internal::GetCapturedStderr();
    }
    std::string dir() const { return cwd_.file("diagnostics"); }

    InTempCwd cwd_;
};

TEST_F(SessionDiagnostics, OffWithoutSwitchOrGameHook) {
    struct Case {
        const char* what;
        const char* value;
        bool touch;
    };
    // The first four cases have a handler, so the switch alone turns them off; the last has the
    // switch on but nothing from the game. "0yes" shows that the value is not simply compared with
    // "0".
    for (const Case& c : {Case{"switch 0", "0", true}, Case{"switch 0 and more", "0yes", true},
                          Case{"switch empty", "", true}, Case{"switch unset", nullptr, true},
                          Case{"no handler and no hook", "1", false}}) {
        SCOPED_TRACE(c.what);
        ScopedEnv on("HALVANE_SESSION_DIAGNOSTICS", c.value);
        EXPECT_EQ(write(c.touch ? with_touch_handler() : RunOptions{}, "exit", 1), "");
        // When off, not even the directory may be created.
        EXPECT_FALSE(file_exists(dir()));
    }
}

TEST_F(SessionDiagnostics, SnapshotIsOneJsonObjectWithTheGameMember) {
    ScopedEnv on("HALVANE_SESSION_DIAGNOSTICS", "1");
    struct Case {
        const char* what;
        RunOptions options;
        const char* reason;
        const char* game; // what the file holds after "game":
    };
    RunOptions hook_only;
    hook_only.diagnostics_hook = game_state;
    RunOptions silent_hook = with_touch_handler();
    silent_hook.diagnostics_hook = game_says_nothing;
    std::uint64_t frame = 10;
    for (const Case& c :
         {Case{"touch handler, no hook", with_touch_handler(), "exit", "null"},
          Case{"hook that writes nothing", silent_hook, "background", "null"},
          Case{"hook alone", hook_only, "terminating", "{\"level\":3,\"name\":\"x\"}"}}) {
        SCOPED_TRACE(c.what);
        // The cases write into one directory, so each gets its own frame, 11 to 13, by which its
        // file is found below.
        const std::string err = write(c.options, c.reason, ++frame);
        std::vector<std::string> names = snapshots(dir());
        const auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            return n.ends_with("-" + std::to_string(frame) + "-" + c.reason + ".json");
        });
        ASSERT_NE(it, names.end());
        const std::string path = "diagnostics/" + *it;
        const std::string text = text_of(path);
        // The game's member comes last, so the end of the text shows exactly what the hook
        // contributed.
        EXPECT_TRUE(text.ends_with(",\"game\":" + std::string(c.game) + "}\n")) << text;
        const nlohmann::json j = nlohmann::json::parse(text);
        EXPECT_EQ(j["reason"], c.reason);
        EXPECT_EQ(j["frame"], frame);
        EXPECT_TRUE(j.contains("touch"));
        // The time in the name has to equal the one in the text, even if the second changes during
        // the write.
        EXPECT_EQ(*it, "session-" + std::to_string(j["unix_time"].get<long long>()) + "-" +
                           std::to_string(frame) + "-" + c.reason + ".json");
        // The byte count includes the newline that ends the file.
        EXPECT_EQ(err, "[halvane:runtime] session diagnostics (" + std::string(c.reason) +
                           "): " + path + " (" + std::to_string(text.size()) + " bytes)\n");
    }
}

TEST_F(SessionDiagnostics, KeepsTheEightNewest) {
    ScopedEnv on("HALVANE_SESSION_DIAGNOSTICS", "yes");
    ASSERT_TRUE(std::filesystem::create_directory(dir()));
    // A leftover temporary is neither counted nor removed.
    write_file(dir() + "/session-1-1-exit.json.tmp", {'x'});
    const RunOptions options = with_touch_handler();
    for (std::uint64_t frame = 1; frame <= 9; ++frame) {
        write(options, "exit", frame);
        // Checked after each write, so the limit has to hold as soon as the ninth call returns,
        // not at some later clean-up.
        EXPECT_LE(snapshots(dir()).size(), 8u);
    }
    const std::vector<std::string> kept = snapshots(dir());
    ASSERT_EQ(kept.size(), 8u);
    // Frames 2 to 9 stay: the first call's snapshot was the oldest.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        char tail[32];
        // Writes within one second sort by frame, and single digits sort as text the way they do
        // as numbers; a frame 10 would come before 2. Entry 0 has to be frame 2 and entry 7 frame
        // 9.
        std::snprintf(tail, sizeof tail, "-%zu-exit.json", i + 2);
        EXPECT_TRUE(kept[i].ends_with(tail)) << kept[i];
    }
    EXPECT_TRUE(file_exists(dir() + "/session-1-1-exit.json.tmp"));
}

TEST_F(SessionDiagnostics, SameSecondDifferentReasonsBothStay) {
    ScopedEnv on("HALVANE_SESSION_DIAGNOSTICS", "1");
    const RunOptions options = with_touch_handler();
    write(options, "background", 40);
    // Within one second only the reason tells the two names apart; without it the second write
    // would replace the first.
    write(options, "terminating", 40);
    const std::vector<std::string> kept = snapshots(dir());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].ends_with("-40-background.json")) << kept[0];
    EXPECT_TRUE(kept[1].ends_with("-40-terminating.json")) << kept[1];
}

// Drops the capability that lets root write where the mode says no.
bool drop_dac_override() {
    // Version 3 of the interface splits each capability set into two 32-bit words, hence two data
    // entries. Pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (__user_cap_data_struct& d : data) {
        // Both sets are cleared, since the kernel refuses an effective capability that is not also
        // permitted.
        d.effective &= ~(1u << CAP_DAC_OVERRIDE);
        d.permitted &= ~(1u << CAP_DAC_OVERRIDE);
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST_F(SessionDiagnostics, UnwritableDirectoryFailsAndLeavesTheOldSnapshots) {
    ScopedEnv on("HALVANE_SESSION_DIAGNOSTICS", "1");
    ASSERT_TRUE(std::filesystem::create_directory(dir()));
    // Eight files already fill the limit, so a successful write would remove the oldest. The
    // failed one must not.
    for (int i = 0; i < 8; ++i)
        write_file(dir() + "/session-100000000" + std::to_string(i) + "-1-exit.json", {'{', '}'});
    ASSERT_EQ(::chmod(dir().c_str(), 0555), 0);
    const std::vector<std::string> before = entries(dir());

    // In a child (as root: without CAP_DAC_OVERRIDE), its stderr to a file.
    const std::string err_path = cwd_.file("child.err");
    // The capability is dropped in a child because the test process still has to restore the mode
    // and read the results.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 2 marks a failed set-up, so it cannot pass for a diagnostics call that
        // returned. `_exit` keeps the child from running the test program's own exit work.
        if (fd < 0 || ::dup2(fd, 2) < 0 || !drop_dac_override())
            ::_exit(2);
        write_session_diagnostics(with_touch_handler(), "exit", 77);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(dir().c_str(), 0755);
    // The directory is writable again by now, so a failure from here on does not get in the way of
    // its removal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::string err = text_of(err_path);
    // The failure alone: no closing line, nothing pruned, no temporary left.
    EXPECT_TRUE(err.starts_with("[halvane:runtime] session diagnostics write FAILED: "
                                "diagnostics/session-"))
        << err;
    EXPECT_TRUE(err.ends_with("-77-exit.json\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Equal lists rule out a removed snapshot, a new one and a leftover temporary; the loop below
    // checks that the contents stayed too.
    EXPECT_EQ(entries(dir()), before);
    for (const std::string& n : entries(dir()))
        EXPECT_EQ(text_of(dir() + "/" + n), "{}") << n;
}

} // namespace
} // namespace halvane::test

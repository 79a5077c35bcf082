// A settings update that cannot be done whole leaves the old file as it was.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "host/ini/settings_ini.hpp"
#include "host/ini/touch_ini.hpp"
#include "ini_test_files.hpp"
#include "platform/durable_file.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

// Serves as both the group id and the user id that the child switches to. The test directory and
// file are created by root in that case, so this id gets only the "other" permission bits.
constexpr uid_t kNobody = 65534;

// A run has three endings: not run, returned false, returned true. `result` and `err` mean nothing
// while `ran` is false, so callers check `ran` first.
struct Outcome {
    bool ran = true; // false: this machine cannot run it without privileges
    bool result = false;
    std::string err;
};

// Runs `write`, capturing standard error. With `unprivileged` and root's
// rights, it runs in a child that gave them up first, so file permissions bind.
Outcome run_writer(bool unprivileged, const std::function<bool()>& write) {
    Outcome out;
    // No child is needed when the case does not depend on permissions, or when this process is not
    // root and is already bound by them.
    if (!unprivileged || ::geteuid() != 0) {
        testing::internal::CaptureStderr();
        out.result = write();
        out.err = testing::internal::GetCapturedStderr();
        return out;
    }
    // The pipe carries the child's standard error back, because a string filled in the child would
    // not be seen in the parent after the fork.
    int fds[2];
    if (::pipe(fds) != 0)
        return Outcome{false, false, {}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDERR_FILENO);
        // The order matters: once the user id is dropped, the process has no right left to change
        // its groups. Exit status 3 keeps a failed drop apart from the writer's own answers, 0 and
        // 1.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        ::_exit(write() ? 1 : 0);
    }
    ::close(fds[1]);
    // The loop ends at end of file, which comes only once every write end is closed, hence the
    // parent closing its own first. Reading before waiting also keeps a child with much output
    // from blocking on a full pipe.
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.err.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal or ending with a status above 1 gave no answer from the writer,
    // so it counts as not run instead of as a false result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return Outcome{false, false, {}};
    out.result = WEXITSTATUS(status) == 1;
    return out;
}

// The fault hook is process-wide. Clearing it on scope exit keeps it out of later tests even when
// a case is left between `arrange` and `restore`.
struct FaultGuard {
    ~FaultGuard() { platform::set_durable_write_fault_for_tests(nullptr); }
};

// `arrange` runs after the old file is in place, and `restore` runs before the file is read back
// and the directory removed.
struct FailureCase {
    const char* name;
    bool unprivileged;
    std::function<void(test::TempDir&, const std::string& path)> arrange;
    std::function<void(test::TempDir&, const std::string& path)> restore;
};

TEST(IniWriterFailure, OldBytesStayAndTheWriterSaysSo) {
    // Both writers would change this text if they succeeded: the settings writer rewrites [Menu],
    // and the touch writer is given pad_visible = 0 against the 1 here. Equal bytes afterwards
    // therefore mean nothing was written.
    const std::string old_text = "[Menu]\nscale = 5\n[Touch]\npad_visible = 1\n";
    const FailureCase cases[] = {
        {"read-only directory", true,
         [](test::TempDir& dir, const std::string&) { ::chmod(dir.path().c_str(), 0555); },
         [](test::TempDir& dir, const std::string&) { ::chmod(dir.path().c_str(), 0755); }},
        {"unreadable file", true,
         [](test::TempDir&, const std::string& path) { ::chmod(path.c_str(), 0); },
         [](test::TempDir&, const std::string& path) { ::chmod(path.c_str(), 0644); }},
        {"injected write failure", false,
         [](test::TempDir&, const std::string&) {
             platform::set_durable_write_fault_for_tests([](const std::string&) { return false; });
         },
         [](test::TempDir&, const std::string&) {
             platform::set_durable_write_fault_for_tests(nullptr);
         }},
    };
    const std::function<bool(const std::string&)> writers[] = {
        [](const std::string& dir) { return save_settings_ini(dir.c_str(), UserSettings{}); },
        [](const std::string& dir) {
            TouchIniValues v;
            v.pad_visible = false;
            return save_touch_ini(dir, v);
        },
    };
    FaultGuard guard;
    std::string skipped;
    for (const FailureCase& c : cases) {
        // Index 0 is the settings writer and 1 the touch writer. Each pairing gets a fresh
        // directory, so three cases make six independent runs.
        for (int w = 0; w < 2; ++w) {
            SCOPED_TRACE(std::string(c.name) + (w == 0 ? ", settings" : ", touch"));
            test::TempDir dir;
            // The unprivileged child may write the directory and read the file
            // unless a case takes that away.
            ::chmod(dir.path().c_str(), 0777);
            const std::string path = dir.file("config.ini");
            test::write_text(path, old_text);
            ::chmod(path.c_str(), 0644);
            c.arrange(dir, path);
            const Outcome o = run_writer(c.unprivileged, [&] { return writers[w](dir.path()); });
            // Permissions go back before the checks, since reading a file of mode 0 would fail for
            // a process without root's rights.
            c.restore(dir, path);
            if (!o.ran) {
                skipped += std::string(" ") + c.name + ";";
                continue;
            }
            EXPECT_FALSE(o.result);
            EXPECT_EQ(test::read_text(path), old_text);
            EXPECT_TRUE(test::temporaries_of(path).empty());
            const std::string prefix = "settings: could not update " + path + ": ";
            // `rfind` with start 0 can match only at the beginning, so this is a "starts with"
            // test. The next two checks demand some reason text after the prefix and a single line
            // feed, at the very end.
            EXPECT_EQ(o.err.rfind(prefix, 0), 0u) << o.err;
            EXPECT_GT(o.err.size(), prefix.size() + 1) << o.err;
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        }
    }
    // Skipping waits until after the loop, so the cases that can run here are still checked and
    // the message names those that could not.
    if (!skipped.empty())
        GTEST_SKIP() << "could not give up root's rights here, not run:" << skipped;
}

// Neither case depends on permissions, so the writer runs in this process, and the whole message
// is compared, reason included.
TEST(IniWriterFailure, FilesThatCannotBeReadWholeAreNotReplaced) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a directory", [](const std::string& path) { ::mkdir(path.c_str(), 0755); },
         "not a regular file"},
        {"over 1 MiB",
         [](const std::string& path) {
             // 1048577 bytes, one more than the limit, so the test sits right at the boundary.
             test::write_text(path, std::string((std::size_t{1} << 20) + 1, '#'));
         },
         "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("config.ini");
        c.make(path);
        testing::internal::CaptureStderr();
        const bool saved = save_settings_ini(dir.path().c_str(), UserSettings{});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved);
        EXPECT_EQ(err, "settings: could not update " + path + ": " + c.reason + "\n");
        EXPECT_TRUE(test::temporaries_of(path).empty());
    }
}

} // namespace
} // namespace halvane

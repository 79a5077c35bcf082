/*
 * Runs real programs through run_process and checks what reaches the child and what comes back:
 * arguments, descriptors, output, exit status and start errors. Most tests go through run_ok,
 * which expects the start to succeed and leaves the exit status to the caller. The last two tests
 * cover find_program, which looks a name up on a search path given as a string, with files and
 * directories laid out for each case.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake_dialog_program.hpp"
#include "support/temp_dir.hpp"

namespace halvane::platform {
namespace {

using test::show_args;

// A program that ends with a non-zero status or by a signal still counts as run. Only a failure
// reported by run_process itself fails here, with the arguments in the message.
ProcessResult run_ok(const std::vector<std::string>& argv, ProcessOptions options = {}) {
    ProcessResult r;
    std::string error;
    EXPECT_TRUE(run_process(argv, options, &r, &error))
        << "argv " << show_args(argv) << ": " << error;
    return r;
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    test::TempDir dir;
    const std::string marker = dir.file("x");
    // printf repeats its format for each argument, so every argument comes back in its own angle
    // brackets. The empty one must survive as "<>".
    const std::vector<std::string> argv{"/usr/bin/printf",
                                        "<%s>",
                                        "two words",
                                        "it's \"quoted\"",
                                        "$(touch " + marker + ")",
                                        "`touch " + marker + "`; touch " + marker,
                                        ""};
    ProcessResult r = run_ok(argv);
    EXPECT_TRUE(r.succeeded()) << "exit " << r.exit_code;
    EXPECT_EQ(r.output, "<two words><it's \"quoted\"><$(touch " + marker + ")><`touch " + marker +
                            "`; touch " + marker + "><>");
    EXPECT_FALSE(test::file_exists(marker)) << marker << " was created: a shell saw the arguments";
}

TEST(Process, StdinIsDevNullAndStrayDescriptorsAreClosed) {
    // A descriptor opened without O_CLOEXEC, as careless code elsewhere might.
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    // dup2 leaves close-on-exec off on the new descriptor, so 200 would reach the child unless
    // run_process closes it.
    ASSERT_EQ(::dup2(stray, 200), 200);
    // readlink inherits the shell's stdin, so its own descriptor 0 shows what the child was given.
    // $$ is the shell's process id, so the second check looks at the shell's descriptors.
    ProcessResult r =
        run_ok({"/bin/sh", "-c",
                "readlink /proc/self/fd/0; test -e /proc/$$/fd/200 && echo leaked || echo closed"});
    ::close(200);
    ::close(stray);
    EXPECT_EQ(r.output, "/dev/null\nclosed\n");
}

TEST(Process, ExitStatusAndSignal) {
    ProcessResult r = run_ok({"/bin/sh", "-c", "exit 3"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_FALSE(r.succeeded());

    // The shell kills itself, so there is no exit code to report; the signal number takes its
    // place and the run does not count as succeeded.
    r = run_ok({"/bin/sh", "-c", "kill -9 $$"});
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.term_signal, 9);
    EXPECT_FALSE(r.succeeded());
}

TEST(Process, StderrModes) {
    // One line to each stream. Captured stderr lands in the same output as stdout, in the order
    // written.
    const std::vector<std::string> argv{"/bin/sh", "-c", "echo out; echo err >&2"};
    struct Row {
        ChildStderr mode;
        const char* expected;
    } rows[] = {{ChildStderr::kCapture, "out\nerr\n"}, {ChildStderr::kDiscard, "out\n"}};
    for (const Row& row : rows) {
        ProcessOptions o;
        o.child_stderr = row.mode;
        EXPECT_EQ(run_ok(argv, o).output, row.expected) << "mode " << static_cast<int>(row.mode);
    }
}

TEST(Process, OutputBeyondTheLimitIsDrainedAndDropped) {
    ProcessOptions o;
    o.max_output = 1000;
    // 4 MiB would fill the pipe many times over if we stopped reading.
    ProcessResult r = run_ok({"/usr/bin/head", "-c", "4194304", "/dev/zero"}, o);
    // Success means that head could write all its bytes. Had the reader closed the pipe at the
    // limit, SIGPIPE would have ended it.
    EXPECT_TRUE(r.succeeded()) << "exit " << r.exit_code << " signal " << r.term_signal;
    EXPECT_EQ(r.output.size(), 1000u);
    EXPECT_TRUE(r.output_truncated);
}

TEST(Process, ProgramThatCannotStart) {
    // A failed start is an error from run_process, not an exit code of the child. An empty list
    // and an empty program name get the same message.
    struct Row {
        std::vector<std::string> argv;
        const char* error;
    } rows[] = {
        {{"/nonexistent/prog"}, "cannot start /nonexistent/prog: No such file or directory"},
        {{}, "no program to run"},
        {{""}, "no program to run"},
    };
    for (const Row& row : rows) {
        ProcessResult r;
        std::string error;
        EXPECT_FALSE(run_process(row.argv, {}, &r, &error)) << show_args(row.argv);
        EXPECT_EQ(error, row.error) << show_args(row.argv);
    }
}

TEST(Process, FindProgramOnSearchPath) {
    test::TempDir a, b;
    test::write_file(a.file("tool"), {'x'}); // not executable
    test::write_file(b.file("tool"), {'x'});
    ASSERT_EQ(::chmod(b.file("tool").c_str(), 0755), 0);
    // Directories with the execute bit set: a permission check alone would accept them as
    // programs.
    ASSERT_EQ(::mkdir(a.file("dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(b.file("dir").c_str(), 0755), 0);

    // An empty expected path means not found. A name containing a slash is taken as a path and not
    // searched for, so b's tool is found with an empty search path, and a's non-executable one is
    // refused even though b's directory holds a usable tool.
    struct Row {
        std::string name, search, expected;
    } rows[] = {
        {"tool", a.path() + ":" + b.path(), b.file("tool")},
        {"tool", a.path(), ""},
        {"dir", a.path() + ":" + b.path(), ""},
        {"tool", "", ""},
        {b.file("tool"), "", b.file("tool")},
        {a.file("tool"), b.path(), ""},
        {"", b.path(), ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(find_program(row.name, row.search), row.expected)
            << "name " << row.name << " path " << row.search;
}

TEST(Process, FindProgramEmptyEntryIsTheCurrentDirectory) {
    test::TempDir dir;
    test::write_file(dir.file("tool"), {'x'});
    ASSERT_EQ(::chmod(dir.file("tool").c_str(), 0755), 0);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // The doubled colon encloses an empty entry, which stands for the current directory. The
    // result is a relative path, valid only while that directory stays current.
    std::string found = find_program("tool", "/nonexistent::/also-not");
    // The current directory belongs to the whole process, so it is put back before the result is
    // judged.
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(found, "./tool");
}

} // namespace
} // namespace halvane::platform

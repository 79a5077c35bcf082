#include "platform/process.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvane::platform {
namespace {

// Owns the spawn attributes for the lifetime of one start.
struct FileActions {
    posix_spawn_file_actions_t actions;
    bool ok;
    FileActions() { ok = posix_spawn_file_actions_init(&actions) == 0; }
    ~FileActions() {
        if (ok)
            posix_spawn_file_actions_destroy(&actions);
    }
};

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void drain(int fd, const ProcessOptions& options, ProcessResult* result) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::size_t room = options.max_output - result->output.size();
        std::size_t take = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
        result->output.append(buf, take);
        if (take < static_cast<std::size_t>(n))
            result->output_truncated = true;
    }
}

} // namespace

bool run_process(const std::vector<std::string>& argv, const ProcessOptions& options,
                 ProcessResult* result, std::string* error) {
    *result = ProcessResult{};
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (argv.empty() || argv[0].empty())
        return fail("no program to run");

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return fail(std::string("cannot create pipe: ") + std::strerror(errno));
    int read_end = pipe_fds[0];
    int write_end = pipe_fds[1];

    FileActions fa;
    if (!fa.ok) {
        close_fd(read_end);
        close_fd(write_end);
        return fail("cannot prepare the child process");
    }
    int rc = posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&fa.actions, write_end, 1);
    if (rc == 0 && options.child_stderr == ChildStderr::kCapture)
        rc = posix_spawn_file_actions_adddup2(&fa.actions, write_end, 2);
    if (rc == 0 && options.child_stderr == ChildStderr::kDiscard)
        rc = posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
    // Descriptors someone opened without O_CLOEXEC must not reach the child.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
    if (rc != 0) {
        close_fd(read_end);
        close_fd(write_end);
        return fail(std::string("cannot prepare the child process: ") + std::strerror(rc));
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    rc = posix_spawn(&pid, argv[0].c_str(), &fa.actions, nullptr, args.data(), environ);
    close_fd(write_end);
    if (rc != 0) {
        close_fd(read_end);
        return fail("cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    drain(read_end, options, result);
    close_fd(read_end);

    int status = 0;
    for (;;) {
        pid_t w = ::waitpid(pid, &status, 0);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            return fail("cannot wait for " + argv[0] + ": " + std::strerror(errno));
    }
    if (WIFEXITED(status)) {
        result->exited = true;
        result->exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result->term_signal = WTERMSIG(status);
    }
    return true;
}

std::string find_program(const std::string& name, const std::string& search_path) {
    auto runnable = [](const std::string& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return runnable(name) ? name : std::string();
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = search_path.find(':', start);
        std::string dir = search_path.substr(start, colon == std::string::npos ? std::string::npos
                                                                               : colon - start);
        std::string candidate = dir.empty() ? name : dir + "/" + name;
        if (runnable(candidate))
            return dir.empty() ? "./" + name : candidate;
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

} // namespace halvane::platform

/*
 * Starts a helper program with posix_spawn, collects its output and reaps it. run_process wires up
 * the child's standard descriptors, spawns it, reads the pipe to its end and then waits for the
 * exit status; with a log file there is no pipe and it goes straight to the wait. One Deadline
 * covers both the reading and the waiting, and result->timed_out doubles as the mark that the kill
 * was already sent. find_program stands apart: it turns a bare name into a path that can serve as
 * argv[0].
 */
#include "platform/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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
    // False when init failed; the destructor then has nothing to destroy.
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
    // With the variable reset, a later close_fd on it does nothing, so the error paths and the
    // normal end can both call it.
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
        // This cannot wrap, because the output never grows past max_output. With a limit of 10, 8
        // bytes held and 5 just read, room is 2: two bytes are kept and the result is marked
        // truncated.
        std::size_t room = options.max_output - result->output.size();
        std::size_t take = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
        result->output.append(buf, take);
        if (take < static_cast<std::size_t>(n))
            result->output_truncated = true;
    }
}

} // namespace

namespace {

using Clock = std::chrono::steady_clock;

// When the child must be gone by, given the hurry flag's state now.
struct Deadline {
    const ProcessOptions& options;
    // Set when the object is built, which run_process does after the spawn has succeeded.
    Clock::time_point started = Clock::now();
    bool hurried = false;
    Clock::time_point hurry_at{};

    bool limited() const { return options.time_limit.count() > 0 || options.hurry != nullptr; }
    // Milliseconds left (at least 0), or -1 for none.
    int remaining_ms() {
        // The first sight of the flag is latched with its time: the shorter limit runs from here,
        // and clearing the flag later does not lift it.
        if (options.hurry != nullptr && !hurried && options.hurry->load()) {
            hurried = true;
            hurry_at = Clock::now();
        }
        Clock::duration left = Clock::duration::max();
        const Clock::time_point now = Clock::now();
        if (options.time_limit.count() > 0)
            left = std::min(left, started + options.time_limit - now);
        // The nearer end wins: with a 10 s time limit, 3 s used and a 2 s hurry limit just begun,
        // 7 s and 2 s give 2000 ms.
        if (hurried)
            left = std::min(left, hurry_at + options.hurry_limit - now);
        if (left == Clock::duration::max())
            return -1;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        // The cap keeps the value within an int; the callers ask again in a loop, so a longer
        // limit still runs its full time.
        return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1000000));
    }
};

// The environment with PATH led by prefix; the strings live in `store`.
std::vector<char*> env_with_path(const std::string& prefix, std::vector<std::string>& store) {
    const char* old = std::getenv("PATH");
    store.push_back("PATH=" + prefix + ":" + (old != nullptr ? old : ""));
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0)
            store.emplace_back(*e);
    // Pointers are taken once the store is complete, since a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<char*> out;
    out.reserve(store.size() + 1);
    for (std::string& s : store)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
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

    const bool to_log = !options.log_path.empty();
    int read_end = -1;
    int write_end = -1;
    if (to_log) {
        write_end =
            ::open(options.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (write_end < 0)
            write_end = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
            return fail(std::string("cannot create pipe: ") + std::strerror(errno));
        read_end = pipe_fds[0];
        write_end = pipe_fds[1];
    }

    FileActions fa;
    if (!fa.ok) {
        close_fd(read_end);
        close_fd(write_end);
        return fail("cannot prepare the child process");
    }
    // The child carries out these actions in the order they are added. The copies to 1 and 2 must
    // come before everything from 3 up is closed, because write_end is normally among those;
    // copies made by dup2 do not carry close-on-exec.
    int rc = posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0 && write_end >= 0)
        rc = posix_spawn_file_actions_adddup2(&fa.actions, write_end, 1);
    if (rc == 0 && write_end >= 0 && (to_log || options.child_stderr == ChildStderr::kCapture))
        rc = posix_spawn_file_actions_adddup2(&fa.actions, write_end, 2);
    // With kInherit and no log file neither stderr action is added, and descriptor 2 stays the one
    // we have.
    if (rc == 0 && !to_log && options.child_stderr == ChildStderr::kDiscard)
        rc = posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
    // Descriptors someone opened without O_CLOEXEC must not reach the child.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
    if (rc != 0) {
        close_fd(read_end);
        close_fd(write_end);
        return fail(std::string("cannot prepare the child process: ") + std::strerror(rc));
    }

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        close_fd(read_end);
        close_fd(write_end);
        return fail("cannot prepare the child process");
    }
    if (options.own_process_group) {
        // Group 0 asks for a new group whose id is the child's own pid, which is why kill_child
        // can address it as -pid.
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // env holds pointers into env_store, so both have to live until posix_spawn has returned.
    std::vector<std::string> env_store;
    std::vector<char*> env;
    if (!options.path_prefix.empty())
        env = env_with_path(options.path_prefix, env_store);

    pid_t pid = -1;
    rc = posix_spawn(&pid, argv[0].c_str(), &fa.actions, &attr, args.data(),
                     env.empty() ? environ : env.data());
    posix_spawnattr_destroy(&attr);
    // Our copy of the write end has to go before any reading, or the pipe would never report end
    // of file.
    close_fd(write_end);
    if (rc != 0) {
        close_fd(read_end);
        // posix_spawn returns the error number instead of setting errno.
        result->start_errno = rc;
        return fail("cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    Deadline deadline{options};
    auto kill_child = [&] {
        result->timed_out = true;
        ::kill(options.own_process_group ? -pid : pid, SIGKILL);
    };
    // Without any limit plain blocking reads do. The loop below still runs afterwards, but its
    // first read meets the same end of file and leaves it.
    if (read_end >= 0 && !deadline.limited())
        drain(read_end, options, result);
    while (read_end >= 0) {
        const int wait_ms = deadline.remaining_ms();
        if (wait_ms == 0 && !result->timed_out)
            kill_child();
        pollfd p{read_end, POLLIN, 0};
        // Past the limit the pipe still closes once the killed child is gone.
        const int n =
            ::poll(&p, 1, result->timed_out ? 100 : (wait_ms < 0 ? -1 : std::min(wait_ms, 100)));
        if (n < 0 && errno != EINTR)
            break;
        // A timeout or an interrupted poll goes back to the top, where the deadline is checked
        // again. A hang-up counts as ready, and the read then returns 0.
        if (n <= 0)
            continue;
        char buf[4096];
        const ssize_t got = ::read(read_end, buf, sizeof buf);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            break;
        if (got > 0) {
            const std::size_t room = options.max_output - result->output.size();
            const std::size_t take = std::min(static_cast<std::size_t>(got), room);
            result->output.append(buf, take);
            if (take < static_cast<std::size_t>(got))
                result->output_truncated = true;
        }
    }
    close_fd(read_end);

    int status = 0;
    for (;;) {
        // With a limit this polls every 5 ms, so the deadline still works for a child that writes
        // to a log or closed its output early. The pid stays reserved until it is reaped, so the
        // kill cannot hit a stranger.
        const pid_t w = ::waitpid(pid, &status, deadline.limited() ? WNOHANG : 0);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            return fail("cannot wait for " + argv[0] + ": " + std::strerror(errno));
        if (w == 0) {
            if (!result->timed_out && deadline.remaining_ms() == 0)
                kill_child();
            ::usleep(5000);
        }
    }
    if (WIFEXITED(status)) {
        result->exited = true;
        result->exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result->term_signal = WTERMSIG(status);
    }
    // A child killed at the deadline also ends here with true; callers have to look at timed_out
    // and the exit fields.
    return true;
}

std::string find_program(const std::string& name, const std::string& search_path) {
    auto runnable = [](const std::string& p) {
        struct stat st;
        // Directories usually pass the execute check too, hence the test for a regular file.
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
        // "/a::/b" is tried as "/a", the current directory and "/b". A hit in the empty entry gets
        // "./" in front, so the result holds a slash and is taken as a path, not searched for
        // again.
        if (runnable(candidate))
            return dir.empty() ? "./" + name : candidate;
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

} // namespace halvane::platform

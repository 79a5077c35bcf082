// Starting a helper program without a shell: the arguments go to the program
// exactly as given, stdin is /dev/null and stdout comes back through a pipe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace halvane::platform {

enum class ChildStderr {
    kInherit, // the child writes to our stderr
    kDiscard, // /dev/null
    kCapture, // into the captured output, interleaved with stdout
};

struct ProcessOptions {
    ChildStderr child_stderr = ChildStderr::kInherit;
    // Output beyond this many bytes is read and thrown away, so the child never
    // blocks on a full pipe and we never hold more than this.
    std::size_t max_output = 1u << 20;
    // Not empty: stdout and stderr both go to this file (created or truncated,
    // mode 0600; /dev/null when it cannot be opened) and nothing is captured.
    std::string log_path;
    // The child leads a process group of its own, so a kill reaches its
    // children too.
    bool own_process_group = false;
    // Not empty: the child's PATH is this directory, ':', then ours.
    std::string path_prefix;
    // Above zero: the child (its whole group with own_process_group) is
    // killed with SIGKILL once it has run this long.
    std::chrono::milliseconds time_limit{0};
    // Once *hurry reads true the remaining time shrinks to hurry_limit.
    const std::atomic<bool>* hurry = nullptr;
    std::chrono::milliseconds hurry_limit{0};
};

struct ProcessResult {
    bool exited = false; // ended by exit(), exit_code is valid
    int exit_code = -1;
    int term_signal = 0; // the signal that ended it, when not exited
    std::string output;  // captured stdout (and stderr with kCapture)
    bool output_truncated = false;
    bool timed_out = false; // killed for running past its time limit
    int start_errno = 0;    // posix_spawn's error when it could not be started

    bool succeeded() const { return exited && exit_code == 0; }
};

// Runs argv[0] (a path; use find_program to search PATH) with the given
// arguments and waits for it. False with `error` set when it could not be
// started or waited for; true otherwise, whatever its exit status.
bool run_process(const std::vector<std::string>& argv, const ProcessOptions& options,
                 ProcessResult* result, std::string* error);

// The first executable regular file called `name` in the ':'-separated
// `search_path` (an empty entry is the current directory), or "" when none.
// A `name` holding '/' is returned as it is when it is executable.
std::string find_program(const std::string& name, const std::string& search_path);

} // namespace halvane::platform

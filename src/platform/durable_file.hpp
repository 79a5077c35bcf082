// Crash-safe file replacement: the data goes to a temporary file beside the
// target, is flushed to disk, then renamed over the target and the directory is
// flushed. The target is never removed first, so a failure at any step leaves
// the old file as it was. A symbolic link is written through: the temporary
// lies beside the file it names and the link stays. A target that is not a
// regular file is never replaced: a character device or a FIFO is written in
// place, anything else is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvane::platform {

// The step a durable write failed at, and the errno it failed with (0 when
// the failure was not a system call's), for callers that word each one.
enum class DurableStep { kNone, kOpen, kWrite, kFlush, kClose, kRename };
struct DurableFailure {
    DurableStep step = DurableStep::kNone;
    int error_number = 0;
};

// Writes `size` bytes durably to `path`. On failure returns false, fills `error`
// with a one-line reason and removes the temporary file.
bool write_file_durable(const std::string& path, const void* data, std::size_t size,
                        std::string* error);

// As above with a caller-chosen temporary name (the mod-state file puts the
// process id before ".tmp").
bool write_file_durable_via(const std::string& path, const std::string& tmp_path, const void* data,
                            std::size_t size, std::string* error,
                            DurableFailure* failure = nullptr);

// The same steps for a file written in pieces: open() creates the temporary
// file, append() adds bytes, commit() flushes, renames and flushes the
// directory. Destroyed without a successful commit, it removes the temporary
// file and the target stays as it was. Each failing step fills `error` with its
// reason. The writer's own temporaries are "<target>.<pid>.<n>.tmp", created
// exclusively, so writers in several processes never share one.
class DurableFileWriter {
public:
    DurableFileWriter(std::string path, std::string tmp_path);
    explicit DurableFileWriter(std::string path);
    ~DurableFileWriter();
    DurableFileWriter(const DurableFileWriter&) = delete;
    DurableFileWriter& operator=(const DurableFileWriter&) = delete;

    bool open(std::string* error);
    bool append(const void* data, std::size_t size, std::string* error);
    bool commit(std::string* error);
    // What the last failing step was; kNone while nothing failed.
    const DurableFailure& failure() const { return failure_; }

    // The temporary file open() chose or tried; empty when the target is
    // written in place or was refused.
    const std::string& temp_path() const { return tmp_path_; }
    // The system's error number of the last failed step (0: none, or a refusal
    // that has none).
    int error_number() const { return failure_.error_number; }

private:
    bool fail(DurableStep step, int err, std::string why, std::string* error);

    std::string path_;
    std::string caller_tmp_; // empty: the writer names its temporaries
    std::string tmp_path_;
    std::string target_; // path_ after symbolic links
    bool in_place_ = false;
    int fd_ = -1;
    DurableFailure failure_;
};

// Removes the writer-made temporaries of `path` ("<target>.<pid>.<n>.tmp")
// whose process is gone: what a run killed mid-write left beside its file.
// A caller that holds the file's lock knows no other writer is alive, so
// `lock_held` removes every other process's temporary without guessing from
// process numbers, which the system reuses.
void remove_dead_temporaries(const std::string& path, bool lock_held = false);

// Test seam: called between writing the temporary file and the rename; returning
// false makes the write fail there, as a full disk or a crash would.
using DurableWriteFault = bool (*)(const std::string& tmp_path);
void set_durable_write_fault_for_tests(DurableWriteFault fault);
// Test seam for any one step: a non-zero answer is the errno that step then
// fails with, without making its system call.
using DurableStepFault = int (*)(DurableStep step, const std::string& tmp_path);
void set_durable_step_fault_for_tests(DurableStepFault fault);

} // namespace halvane::platform

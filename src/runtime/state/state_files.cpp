// Savestate files: a durable replace for writes, a checked whole-file read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/durable_file.hpp"
#include "runtime/files/file_read.hpp"
#include "runtime/state/durable_steps.hpp"
#include "runtime/state/snapshot.hpp"

namespace halvane {

namespace {

// The constant false lets a caller report and leave in one return statement. A null error drops
// the message.
bool fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

} // namespace

bool flush_file_by_path(const std::string& path) {
    // Without O_CREAT a missing path fails here instead of leaving a new empty file behind.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    // Closed whatever fsync returned, so a failed flush does not leak the descriptor.
    const bool closed = ::close(fd) == 0;
    return flushed && closed;
}

bool snapshot_write_file_atomic(const std::string& path, const std::uint8_t* data, std::size_t size,
                                std::string* error) {
    // Kept beside the target, because a rename cannot cross file systems.
    const std::string tmp = path + ".tmp";
    platform::DurableFileWriter out(path, tmp);
    std::string why;
    if (!out.open(&why))
        return fail(error, "snapshot: cannot open for write: " + tmp);
    if (!out.append(data, size, &why))
        return fail(error, "snapshot: write failed: " + tmp);
    if (!out.commit(&why)) {
        // The writer reports both failures through one string, so its text decides whether the
        // message names the target or the temporary file.
        if (state::durable_commit_step(why, tmp, nullptr) == state::DurableStep::kRename)
            return fail(error, "snapshot: replace failed: " + path);
        return fail(error, "snapshot: flush failed: " + tmp);
    }
    return true;
}

bool snapshot_save_file(const std::string& path, const SnapshotSources& sources,
                        std::string* error) {
    std::vector<std::uint8_t> bytes;
    // The whole container is built in memory first; if that fails, the file already at path has
    // not been touched.
    if (!snapshot_write(&bytes, sources, error))
        return false;
    return snapshot_write_file_atomic(path, bytes.data(), bytes.size(), error);
}

bool snapshot_load_file(const std::string& path, const SnapshotSources& sources,
                        std::string* error) {
    struct stat st {};
    // Only regular files pass: a directory or a pipe is refused before anything is read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(error, "snapshot: cannot open for read: " + path);
    // Tested while still signed, since a negative size would become a huge number in the cast
    // below.
    if (st.st_size <= 0)
        return fail(error, "snapshot: empty/unreadable: " + path);
    // The limit is inclusive: a file of exactly 160 MiB is still read.
    if (static_cast<std::uint64_t>(st.st_size) > kSnapshotMaxFileBytes)
        return fail(error, "snapshot: file too large: " + path);
    std::vector<std::uint8_t> bytes;
    std::uint64_t seen = 0;
    switch (read_regular_file(path, 0, bytes, &seen)) {
    case FileReadStatus::kOk:
        break;
    case FileReadStatus::kOpenFailed:
        return fail(error, "snapshot: cannot open for read: " + path);
    case FileReadStatus::kTooLarge:
        return fail(error, "snapshot: file too large: " + path);
    default:
        return fail(error, "snapshot: read failed: " + path);
    }
    // The file may have changed since it was looked at.
    if (bytes.empty())
        return fail(error, "snapshot: empty/unreadable: " + path);
    if (bytes.size() > kSnapshotMaxFileBytes)
        return fail(error, "snapshot: file too large: " + path);
    // Up to this call only the file and local buffers were involved, so the earlier failures
    // cannot disturb the machine.
    return snapshot_read(bytes.data(), bytes.size(), sources, error);
}

} // namespace halvane

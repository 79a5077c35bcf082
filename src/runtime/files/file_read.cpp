/*
 * Loads a whole regular file into a byte vector. One reader opens the file, checks its type and
 * size, then reads exactly the size fstat reported, answering with a status; two wrappers turn
 * that status into their own error texts. Size limits are tested before the buffer is allocated,
 * and the output is empty after any failure.
 */
#include "runtime/files/file_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvane {
namespace {

// Closes the descriptor on every return path. A copy would close it a second time, so keep it a
// single local.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Loops because read may deliver fewer bytes than asked. End of file before `size` bytes, as when
// the file shrank after fstat, gives false; size 0 succeeds without touching `dst`.
bool read_exact(int fd, std::uint8_t* dst, std::uint64_t size) {
    while (size > 0) {
        ssize_t n = ::read(fd, dst, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        dst += n;
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

FileReadStatus read_regular_file(const std::string& path, std::uint64_t only_size,
                                 std::vector<std::uint8_t>& out, std::uint64_t* size) {
    out.clear();
    *size = 0;
    // O_NONBLOCK keeps a FIFO from blocking the open; the type check follows.
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0)
        return FileReadStatus::kOpenFailed;
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return FileReadStatus::kStatFailed;
    if (!S_ISREG(st.st_mode))
        return FileReadStatus::kOpenFailed;
    *size = static_cast<std::uint64_t>(st.st_size);
    // The limit itself is allowed: 268,435,456 bytes pass, one more is refused.
    if (*size > kMaxFileReadBytes)
        return FileReadStatus::kTooLarge;
    // An empty file passes whatever size is wanted, leaving the caller to report it. With
    // only_size 16384, a size of 0 goes on and 16383 stops here.
    if (only_size != 0 && *size != 0 && *size != only_size)
        return FileReadStatus::kWrongSize;
    int flags = ::fcntl(f.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
    // Bytes appended after the fstat are not read.
    out.resize(static_cast<std::size_t>(*size));
    if (!read_exact(f.fd, out.data(), *size)) {
        out.clear();
        return FileReadStatus::kShortRead;
    }
    return FileReadStatus::kOk;
}

std::string file_read_error(FileReadStatus status, const std::string& path, std::uint64_t size) {
    switch (status) {
    case FileReadStatus::kOk:
    // No text for a wrong size: the expected size is not known here, so verify_file words that
    // refusal itself.
    case FileReadStatus::kWrongSize:
        return {};
    case FileReadStatus::kOpenFailed:
        return "open failed: " + path;
    case FileReadStatus::kStatFailed:
        return "ftell failed: " + path;
    case FileReadStatus::kTooLarge:
        return path + ": file too large (" + std::to_string(size) + " bytes)";
    case FileReadStatus::kShortRead:
        return "short read: " + path;
    }
    return {};
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path, std::string* error) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    FileReadStatus st = read_regular_file(path, 0, bytes, &size);
    // `error` is left untouched on success, so clear it before the call if it is used to detect
    // failure.
    if (st != FileReadStatus::kOk && error)
        *error = file_read_error(st, path, size);
    return bytes;
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::string* error) {
    std::uint64_t size = 0;
    FileReadStatus st = read_regular_file(path, 0, out, &size);
    std::string why;
    switch (st) {
    case FileReadStatus::kOk:
        return true;
    case FileReadStatus::kOpenFailed:
        why = "could not open " + path;
        break;
    case FileReadStatus::kStatFailed:
        why = "could not stat " + path;
        break;
    case FileReadStatus::kTooLarge:
        why = file_read_error(st, path, size);
        break;
    // Cannot occur here, as only_size is passed as 0.
    case FileReadStatus::kWrongSize:
    case FileReadStatus::kShortRead:
        why = "could not read " + path;
        break;
    }
    if (error)
        *error = why;
    return false;
}

} // namespace halvane

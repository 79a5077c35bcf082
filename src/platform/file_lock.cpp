/*
 * Takes an exclusive flock on a file and keeps its descriptor open for as long as the lock is
 * held, since closing that descriptor is what gives the lock up.
 */
#include "platform/file_lock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace halvane::platform {

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

FileLock::Result FileLock::acquire(const std::string& path, std::string* error) {
    // A lock already held by this object is dropped first, even when the new attempt then fails.
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = "cannot open " + path + ": " + std::strerror(errno);
        return Result::kUnavailable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Result::kTaken;
        if (error)
            *error = "cannot lock " + path + ": " + std::strerror(err);
        return Result::kUnavailable;
    }
    fd_ = fd;
    return Result::kHeld;
}

} // namespace halvane::platform

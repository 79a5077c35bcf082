// An advisory lock on a file, held by one open file at a time across processes
// (flock), released when the holder is destroyed or the process ends.
#pragma once

#include <string>

namespace halvane::platform {

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    enum class Result { kHeld, kTaken, kUnavailable };
    // Opens (creating it) and locks `path` without waiting. kTaken: another
    // holder has it; kUnavailable: the file cannot be opened or locked, with
    // the system's reason in `error`.
    Result acquire(const std::string& path, std::string* error);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace halvane::platform

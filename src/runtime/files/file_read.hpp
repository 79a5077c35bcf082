// Reading a whole file into memory. Only regular files are read (a directory
// or FIFO is refused without blocking) and never more than kMaxFileReadBytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvane {

inline constexpr std::uint64_t kMaxFileReadBytes = 256ull << 20;

// Empty with `error` set on failure ("open failed: <path>", "short read: <path>",
// "<path>: file too large (N bytes)"). An empty file is an empty vector, no error.
std::vector<std::uint8_t> read_file_bytes(const std::string& path, std::string* error);

// The run driver's ROM read: "could not open <path>", "could not read <path>".
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::string* error);

enum class FileReadStatus {
    kOk,
    kOpenFailed, // missing, unreadable or not a regular file
    kStatFailed,
    kTooLarge,
    kWrongSize, // `only_size` was given and the file is non-empty with another size
    kShortRead,
};

// The reader both of the above share. With `only_size` non-zero, a non-empty
// file of another size is not read. `size` receives the size seen.
FileReadStatus read_regular_file(const std::string& path, std::uint64_t only_size,
                                 std::vector<std::uint8_t>& out, std::uint64_t* size);

// The read_file_bytes text for a failed status.
std::string file_read_error(FileReadStatus status, const std::string& path, std::uint64_t size);

} // namespace halvane

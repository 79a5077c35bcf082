// What the history writers share: a buffered durable file that leaves no
// partial file behind, and field-by-field little-endian and text output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/durable_file.hpp"

namespace halvane::trace_detail {

class TraceFile {
public:
    explicit TraceFile(const char* path);
    // False (and one line on standard error) when the file cannot be created.
    bool open();
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void bytes(const void* data, std::size_t size);
    // printf-style text, one call per line.
    void text(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Writes out and moves the file into place; false reports the failure and
    // leaves no file.
    bool commit();

private:
    void flush();

    std::string path_;
    platform::DurableFileWriter out_;
    std::vector<char> buf_;
    bool failed_ = false;
    std::string error_;
};

// A CSV file of the newest n records of a ring (n at most its fill count),
// oldest first: the header, then line(file, index in the file, record).
template <typename Ring, typename Line>
std::uint32_t write_csv(const char* path, const Ring& ring, std::uint32_t n, const char* header,
                        Line line) {
    if (path == nullptr || ring.slots == nullptr || n == 0)
        return 0;
    TraceFile file(path);
    if (!file.open())
        return 0;
    file.text("%s", header);
    for (std::uint32_t i = 0; i < n; ++i)
        line(file, i, ring.newest(n, i));
    return file.commit() ? n : 0;
}

} // namespace halvane::trace_detail

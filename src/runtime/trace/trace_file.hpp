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

} // namespace halvane::trace_detail

/*
 * Gathers the histories' output in a memory buffer and hands it to a durable file in chunks of
 * about 1 MiB. A writer is opened, filled through the byte, integer and text methods, which all
 * end in the same append step, and then committed. The first failure sets a flag that later
 * flushes and the commit obey, so callers need to check only the open and the commit, not each
 * write.
 */
#include "runtime/trace/trace_file.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace halvane::trace_detail {
namespace {

constexpr std::size_t kChunk = 1 << 20;

} // namespace

TraceFile::TraceFile(const char* path) : path_(path), out_(path_) {
    buf_.reserve(kChunk);
}

bool TraceFile::open() {
    if (out_.open(&error_))
        return true;
    std::fprintf(stderr, "runtime_trace: %s\n", error_.c_str());
    failed_ = true;
    return false;
}

void TraceFile::flush() {
    if (!failed_ && !buf_.empty() && !out_.append(buf_.data(), buf_.size(), &error_))
        failed_ = true;
    buf_.clear();
}

void TraceFile::bytes(const void* data, std::size_t size) {
    // Flushing first keeps the buffer within its reserved size; only a single block larger than 1
    // MiB makes it grow.
    if (buf_.size() + size > kChunk)
        flush();
    const char* p = static_cast<const char*>(data);
    buf_.insert(buf_.end(), p, p + size);
}

void TraceFile::u32(std::uint32_t v) {
    const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                 static_cast<unsigned char>(v >> 16),
                                 static_cast<unsigned char>(v >> 24)};
    bytes(le, sizeof le);
}

void TraceFile::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
}

void TraceFile::text(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole line needs, not the length stored: a 600-character
    // line is written as its first 511 characters.
    if (n > 0)
        bytes(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                              : sizeof line - 1);
}

bool TraceFile::commit() {
    flush();
    if (!failed_ && out_.commit(&error_))
        return true;
    if (!error_.empty())
        std::fprintf(stderr, "runtime_trace: %s\n", error_.c_str());
    // A writer that failed part-way removed its temporary file already; one
    // that is destroyed uncommitted removes it then.
    failed_ = true;
    return false;
}

} // namespace halvane::trace_detail

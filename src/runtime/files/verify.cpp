/*
 * Decides whether one file satisfies a request by loading it, then comparing size, SHA-1 and CRC32
 * with the expected values. A refusal leaves ok at 0 and fills error; a digest mismatch is a
 * refusal or an acceptance with a warning, as mismatch_is_error says.
 */
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>

#include "gba/digest/crc32.hpp"
#include "gba/digest/sha1.hpp"
#include "runtime/files/file_check.hpp"
#include "runtime/files/file_read.hpp"

namespace halvane {
namespace {

// Eight zero-padded digits plus the NUL fill the buffer: 0x1A2B gives "00001A2B".
std::string hex32(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

std::string size_mismatch_text(const FileCheckRequest& request, std::uint64_t size) {
    return request.label + " size mismatch: got " + std::to_string(size) + " bytes, expected " +
           std::to_string(request.expected_size) + " bytes.";
}

} // namespace

FileCheckResult verify_file(const FileCheckRequest& request, const std::string& path) {
    FileCheckResult r;
    r.path = path;
    std::uint64_t size = 0;
    FileReadStatus st = read_regular_file(path, request.expected_size, r.bytes, &size);
    if (st == FileReadStatus::kWrongSize) {
        r.error = size_mismatch_text(request, size);
        return r;
    }
    if (st != FileReadStatus::kOk) {
        r.error = file_read_error(st, path, size);
        return r;
    }
    // The reader lets an empty file through even when a size is expected, so it is refused here.
    if (r.bytes.empty()) {
        r.error = "read failed: " + path;
        return r;
    }
    r.sha1 = gba::sha1_hex(gba::sha1_compute(r.bytes.data(), r.bytes.size()));
    r.crc32 = gba::crc32_compute(r.bytes.data(), r.bytes.size());

    const std::string& want = request.expected_sha1;
    bool sha1_ok = want.empty() || (want.size() == r.sha1.size() &&
                                    ::strcasecmp(want.c_str(), r.sha1.c_str()) == 0);
    bool crc_ok = request.expected_crc32 == 0 || request.expected_crc32 == r.crc32;
    if (sha1_ok && crc_ok) {
        r.ok = 1;
        return r;
    }
    // Both computed digests are listed even if only one differs; an expected line appears only for
    // a digest that was asked for.
    std::string text = request.label + " hash mismatch:\n  SHA-1 got " + r.sha1;
    if (!want.empty())
        text += "\n        expected " + want;
    text += "\n  CRC32 got " + hex32(r.crc32);
    if (request.expected_crc32 != 0)
        text += "\n        expected " + hex32(request.expected_crc32);
    if (request.mismatch_is_error) {
        // The bytes and digests stay filled in on this refusal, so callers must test ok, not
        // whether bytes is empty.
        r.error = text;
        return r;
    }
    r.warning = text + "\n\nThis is not the recompiled-against image. Behavior is undefined; "
                       "proceeding anyway.";
    r.ok = 1;
    return r;
}

FileCheckResult verify_selected_file(const std::string& path, const FileCheckRequest& request) {
    FileCheckResult r;
    if (path.empty()) {
        r.error = request.label + ": no file selected.";
        return r;
    }
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes. The reader repeats the type
    // check on the opened descriptor, since the path may change in between.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.path = path;
        r.error = request.label + ": file is missing or is not a regular file.";
        return r;
    }
    return verify_file(request, path);
}

} // namespace halvane

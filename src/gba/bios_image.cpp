/*
 * Reads a BIOS dump from disk into a fixed buffer and serves bounded little-endian reads from it.
 * A load checks the path, opens it, checks the opened descriptor again, reads the whole image and
 * hashes it. Only when the hash is accepted does `loaded` become true, and the read methods answer
 * 0 until then, so a failed load hides whatever bytes it left in the buffer.
 */
#include "gba/bios_image.hpp"

#include "gba/digest/sha1.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gba {
namespace {

void set_error(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
}

// Reads up to `size` bytes, retrying on interruption; answers how many arrived.
std::size_t read_fully(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a real error both stop here; the caller tells them from success by the
        // short count.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace

bool BiosImage::load(const std::string& path, const std::string& expected_sha1,
                     std::string* error) {
    // Dropped first, so that every early return leaves the image unreadable, even if an earlier
    // load had succeeded.
    loaded = false;
    sha1_hex.clear();

    // Only a regular file is a BIOS: a FIFO or device would block or never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        set_error(error, "open failed: " + path);
        return false;
    }
    // O_NONBLOCK keeps the open from hanging if a FIFO took the path's place after the stat.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        set_error(error, "open failed: " + path);
        return false;
    }
    // The size is taken as 64 bits so a file past 4 GiB cannot pass for 16 KiB.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        set_error(error, "BIOS size mismatch: expected 16384 bytes, got <seek failed>");
        return false;
    }
    if (!S_ISREG(opened.st_mode)) { // replaced between the two looks
        ::close(fd);
        set_error(error, "open failed: " + path);
        return false;
    }
    if (opened.st_size != static_cast<off_t>(kSize)) {
        ::close(fd);
        set_error(error, "BIOS size mismatch: expected 16384 bytes, got " +
                             std::to_string(static_cast<long long>(opened.st_size)));
        return false;
    }

    std::size_t got = read_fully(fd, data, kSize);
    ::close(fd);
    if (got < kSize) {
        set_error(error, "short read from BIOS file: " + path);
        return false;
    }

    // Stored before the comparison, so the digest stays available after a mismatch. The qualifier
    // is needed because the member hides the function of the same name.
    sha1_hex = gba::sha1_hex(sha1_compute(data, kSize));
    if (expected_sha1.empty() || expected_sha1 == sha1_hex) {
        loaded = true;
        return true;
    }
    set_error(error, "BIOS SHA-1 mismatch: got " + sha1_hex + " expected " + expected_sha1);
    return false;
}

std::uint8_t BiosImage::read8(std::uint32_t offset) const {
    return loaded && offset < kSize ? data[offset] : 0;
}

std::uint16_t BiosImage::read16(std::uint32_t offset) const {
    // The limit is subtracted from the size rather than added to the offset, which could wrap:
    // 0xFFFFFFFF + 2 is 1. The last halfword starts at 16382.
    if (!loaded || offset > kSize - 2)
        return 0;
    return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::uint32_t BiosImage::read32(std::uint32_t offset) const {
    if (!loaded || offset > kSize - 4)
        return 0;
    return std::uint32_t(data[offset]) | (std::uint32_t(data[offset + 1]) << 8) |
           (std::uint32_t(data[offset + 2]) << 16) | (std::uint32_t(data[offset + 3]) << 24);
}

} // namespace gba

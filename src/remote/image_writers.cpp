#include "remote/image_writers.hpp"

#include "gba/digest/crc32.hpp"
#include "platform/durable_file.hpp"

#include <algorithm>
#include <vector>

namespace halvane {

namespace {

std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
    constexpr std::uint32_t kMod = 65521;
    std::uint32_t s1 = 1;
    std::uint32_t s2 = 0;
    for (std::uint8_t b : data) {
        s1 = (s1 + b) % kMod;
        s2 = (s2 + s1) % kMod;
    }
    return (s2 << 16) | s1;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4],
               const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t crc_start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, gba::crc32_compute(out.data() + crc_start, out.size() - crc_start));
}

// zlib stream of stored deflate blocks (at most 65,535 bytes each).
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
    constexpr std::size_t kBlock = 65535;
    std::vector<std::uint8_t> z;
    z.reserve(raw.size() + raw.size() / kBlock * 5 + 11);
    z.push_back(0x78);
    z.push_back(0x01);
    std::size_t pos = 0;
    do {
        const std::size_t len = std::min(kBlock, raw.size() - pos);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(len));
        z.push_back(static_cast<std::uint8_t>(len >> 8));
        z.push_back(static_cast<std::uint8_t>(~len));
        z.push_back(static_cast<std::uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    put_be32(z, adler32(raw));
    return z;
}

// The whole file, assembled in memory.
std::vector<std::uint8_t> encode_png(const std::uint8_t* rgb, std::uint32_t width,
                                     std::uint32_t height) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // filter type None
        const std::uint8_t* row = rgb + row_bytes * y;
        raw.insert(raw.end(), row, row + row_bytes);
    }

    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit truecolour, no interlace

    std::vector<std::uint8_t> file = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    put_chunk(file, "IHDR", ihdr);
    put_chunk(file, "IDAT", zlib_stored(raw));
    put_chunk(file, "IEND", {});
    return file;
}

} // namespace

bool write_png(const std::string& path, const std::uint8_t* rgb, std::uint32_t width,
               std::uint32_t height) {
    const std::vector<std::uint8_t> file = encode_png(rgb, width, height);
    return platform::write_file_durable(path, file.data(), file.size(), nullptr);
}

} // namespace halvane

/*
 * Turns a top-down RGB frame into a complete PNG or BMP in memory, then passes the bytes to the
 * durable file writer in one call. Each public writer checks the sides and the pointer, then its
 * format's size limit, and only then encodes. The encoders depend on that order, since they narrow
 * sizes to 32 bits without testing them. The PNG path puts filtered rows into a zlib stream and
 * that into checksummed chunks; the BMP path fills a zeroed buffer in place.
 */
#include "remote/image_writers.hpp"

#include "gba/digest/crc32.hpp"
#include "platform/durable_file.hpp"

#include <algorithm>
#include <vector>

namespace halvane {

namespace {

// Both formats keep width and height in signed 32-bit fields.
constexpr std::uint64_t kMaxSide = 0x7FFFFFFF;
constexpr std::size_t kStoredBlock = 65535;

// A null pointer passes only when a side is zero, because the encoders then read no pixels.
bool frame_ok(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
    if (width > kMaxSide || height > kMaxSide)
        return false;
    return rgb != nullptr || width == 0 || height == 0;
}

bool write_whole(const std::string& path, const std::vector<std::uint8_t>& file) {
    return platform::write_file_durable(path, file.data(), file.size(), nullptr);
}

// ---- PNG ----

std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
    // The largest prime below 2^16, so both sums fit in 16 bits and pack into one word. The single
    // byte 0x61 gives s1 = 98 and s2 = 98, hence 0x00620062; empty data gives 1.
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
    // Taken after the length is written, because the CRC covers the type and data but not the
    // length. The empty IEND chunk therefore has length 0 and a CRC over its four letters.
    const std::size_t crc_start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, gba::crc32_compute(out.data() + crc_start, out.size() - crc_start));
}

// A chunk's length field holds at most 2^31 - 1, and the one IDAT must fit.
bool png_fits(std::uint32_t width, std::uint32_t height) {
    // One filter byte precedes each row: 240 x 160 gives 721 * 160 = 115360 raw bytes in 2 blocks,
    // so the stream is 2 + 10 + 115360 + 4 = 115376 bytes. With both sides capped at 2^31 - 1 by
    // frame_ok, the product stays below 2^64.
    const std::uint64_t raw = (std::uint64_t{width} * 3 + 1) * height;
    // Empty data still takes one block to carry the final mark, which is why zlib_stored loops
    // with do-while.
    const std::uint64_t blocks = raw == 0 ? 1 : (raw + kStoredBlock - 1) / kStoredBlock;
    return 2 + blocks * 5 + raw + 4 <= 0x7FFFFFFF;
}

// zlib stream of stored deflate blocks (at most 65,535 bytes each).
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z;
    // The 11 covers the two header bytes, five bytes for the last block's header and the four
    // checksum bytes.
    z.reserve(raw.size() + raw.size() / kStoredBlock * 5 + 11);
    z.push_back(0x78);
    z.push_back(0x01);
    std::size_t pos = 0;
    do {
        const std::size_t len = std::min(kStoredBlock, raw.size() - pos);
        const bool last = pos + len == raw.size();
        // Bit 0 marks the last block, and the zero bits above it mean "stored". The length and its
        // complement follow low byte first, unlike the big-endian checksum that ends the stream.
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

// ---- BMP ----

constexpr std::size_t kBmpHeader = 54;

// Rounds a row up to a multiple of four bytes, as BMP requires: width 5 needs 15 bytes and gets
// 16, while width 4 stays at 12.
std::uint64_t bmp_stride(std::uint32_t width) {
    return (std::uint64_t{width} * 3 + 3) & ~std::uint64_t{3};
}

// The file size field is 32 bits.
bool bmp_fits(std::uint32_t width, std::uint32_t height) {
    return kBmpHeader + bmp_stride(width) * height <= 0xFFFFFFFF;
}

// Writes the lowest byte first whatever the host's byte order; the caller must leave room for
// `bytes` bytes at `at`.
void put_le(std::uint8_t* at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bottom row first, each pixel blue, green, red, rows padded with zeros to the
// stride.
std::vector<std::uint8_t> encode_bmp(const std::uint8_t* rgb, std::uint32_t width,
                                     std::uint32_t height) {
    const std::size_t stride = bmp_stride(width);
    const std::size_t image = stride * height;
    // The zero fill supplies the row padding and every header field not set below, including the
    // compression field, where 0 means none.
    std::vector<std::uint8_t> file(kBmpHeader + image, 0);
    std::uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    put_le(h + 2, static_cast<std::uint32_t>(file.size()), 4);
    // Where the pixels start: a 14-byte file header plus the 40-byte information header.
    put_le(h + 10, kBmpHeader, 4);
    put_le(h + 14, 40, 4); // information header size
    put_le(h + 18, width, 4);
    put_le(h + 22, height, 4); // positive: bottom-up
    put_le(h + 26, 1, 2);      // planes
    put_le(h + 28, 24, 2);     // bits per pixel
    put_le(h + 34, static_cast<std::uint32_t>(image), 4);
    put_le(h + 38, 2835, 4); // about 72 dpi
    put_le(h + 42, 2835, 4);

    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    for (std::uint32_t y = 0; y < height; ++y) {
        // File row 0 takes source row height - 1, the bottom of the frame.
        const std::uint8_t* src = rgb + row_bytes * (height - 1 - y);
        std::uint8_t* dst = h + kBmpHeader + stride * y;
        for (std::size_t x = 0; x < row_bytes; x += 3) {
            dst[x] = src[x + 2];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x];
        }
    }
    return file;
}

} // namespace

bool write_png(const std::string& path, const std::uint8_t* rgb, std::uint32_t width,
               std::uint32_t height) {
    if (!frame_ok(rgb, width, height) || !png_fits(width, height))
        return false;
    return write_whole(path, encode_png(rgb, width, height));
}

bool write_bmp(const std::string& path, const std::uint8_t* rgb, std::uint32_t width,
               std::uint32_t height) {
    if (!frame_ok(rgb, width, height) || !bmp_fits(width, height))
        return false;
    return write_whole(path, encode_bmp(rgb, width, height));
}

} // namespace halvane

// Test side of the frame image writers: a pixel pattern that shows swapped
// channels and misplaced rows, and readers that give a written file's pixels
// back (libpng for PNG, a strict parser of our 24-bit bottom-up BMP).
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvane::test {

// Neighbouring channels differ by 7, so swapped red and blue show. i * 7 alone repeats every 256
// bytes, and rows of 256 pixels (768 bytes) would all look alike; the slowly growing i / 719
// breaks that, as byte 0 is 0 and byte 768 is 1.
inline std::vector<std::uint8_t> image_pattern(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 719);
    return rgb;
}

// With ok false, error says why, and the size and pixels may be missing or only partly filled.
struct DecodedImage {
    bool ok = false;
    std::string error;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Uses libpng's simplified reader in two steps: the first reads the header, the second converts
// the pixels to the format chosen in between.
inline DecodedImage decode_png(const std::string& path) {
    DecodedImage d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        d.error = image.message;
        return d;
    }
    // Set before PNG_IMAGE_SIZE, which works out the buffer size from it. RGB gives three bytes
    // per pixel whatever the file stores.
    image.format = PNG_FORMAT_RGB;
    d.width = image.width;
    d.height = image.height;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, the layout image_pattern uses.
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) {
        d.error = image.message;
        png_image_free(&image);
        return d;
    }
    d.ok = true;
    return d;
}

// Reads little-endian, starting from the highest byte: 36 00 00 00 gives 54. The caller makes sure
// that the field lies inside the buffer, and bytes is at most 4.
inline std::uint32_t le_field(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Every fixed header field is checked, and every padding byte must be zero.
inline DecodedImage decode_bmp(const std::vector<std::uint8_t>& b) {
    DecodedImage d;
    // Returns a copy of d with the reason filled in and ok still false.
    auto fail = [&d](std::string why) {
        d.error = std::move(why);
        return d;
    };
    // Must come before the first field read, since le_field checks no bounds. 54 is the 14-byte
    // file header plus the 40-byte info header.
    if (b.size() < 54)
        return fail("file of " + std::to_string(b.size()) + " bytes is shorter than the header");
    if (b[0] != 'B' || b[1] != 'M')
        return fail("no \"BM\" signature");
    struct Field {
        std::size_t at;
        int bytes;
        std::uint32_t want;
        const char* name;
    };
    const std::uint32_t w = le_field(b, 18, 4);
    const std::uint32_t h = le_field(b, 22, 4);
    // Rows are padded to a multiple of four bytes: a width of 2 needs 6 bytes and takes 8, a width
    // of 4 needs 12 and takes 12.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    const std::uint32_t image = static_cast<std::uint32_t>(stride * h);
    // The size fields are compared with values worked out from width and height, so a header that
    // contradicts itself is refused.
    const Field fields[] = {
        {2, 4, 54 + image, "file size"},
        {6, 4, 0, "reserved"},
        {10, 4, 54, "pixel offset"},
        {14, 4, 40, "info header size"},
        {26, 2, 1, "planes"},
        {28, 2, 24, "bits per pixel"},
        {30, 4, 0, "compression"},
        {34, 4, image, "image size"},
        {38, 4, 2835, "x pixels/metre"},
        {42, 4, 2835, "y pixels/metre"},
        {46, 4, 0, "colours used"},
        {50, 4, 0, "important colours"},
    };
    for (const Field& f : fields) {
        const std::uint32_t got = le_field(b, f.at, f.bytes);
        if (got != f.want)
            return fail(std::string(f.name) + " at offset " + std::to_string(f.at) + ": got " +
                        std::to_string(got) + ", expected " + std::to_string(f.want));
    }
    // The fields now agree with each other, but the buffer may still be shorter or longer. This
    // has to pass before the pixel loop indexes into it.
    if (b.size() != 54 + static_cast<std::size_t>(image))
        return fail("file of " + std::to_string(b.size()) + " bytes, header says " +
                    std::to_string(54 + image));
    d.width = w;
    d.height = h;
    d.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::size_t from = 54 + stride * row; // bottom-up
        // The first row in the file is the lowest one: with h = 3, file row 0 goes to image row 2.
        std::uint8_t* to = d.rgb.data() + static_cast<std::size_t>(h - 1 - row) * w * 3;
        for (std::uint32_t x = 0; x < w; ++x) {
            // BMP stores blue, green, red, so the outer two channels change places.
            to[x * 3] = b[from + x * 3 + 2];
            to[x * 3 + 1] = b[from + x * 3 + 1];
            to[x * 3 + 2] = b[from + x * 3];
        }
        // For a width of 2 these are bytes 6 and 7 of the row.
        for (std::size_t p = static_cast<std::size_t>(w) * 3; p < stride; ++p)
            if (b[from + p] != 0)
                return fail("padding byte " + std::to_string(p) + " of file row " +
                            std::to_string(row) + " is " + std::to_string(b[from + p]));
    }
    d.ok = true;
    return d;
}

// The decode succeeded and gave back exactly `rgb` at w x h; otherwise says where not.
inline testing::AssertionResult same_image(const DecodedImage& d,
                                           const std::vector<std::uint8_t>& rgb, std::uint32_t w,
                                           std::uint32_t h) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (!d.ok)
        return testing::AssertionFailure() << size << ": decode failed: " << d.error;
    // Checked before the pixels, because equal sizes are what lets the loop below index d.rgb by
    // the length of rgb. The caller's rgb must hold w * h * 3 bytes.
    if (d.width != w || d.height != h)
        return testing::AssertionFailure() << size << ": decoded as " << d.width << "x" << d.height;
    // Stops at the first difference and turns the byte index back into a position. With w = 2,
    // byte 10 is channel 1 of pixel 3, reported as 1,1.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        if (d.rgb[i] != rgb[i])
            return testing::AssertionFailure()
                   << size << ": pixel " << i / 3 % w << "," << i / 3 / w << " channel " << i % 3
                   << ": got " << int{d.rgb[i]} << ", expected " << int{rgb[i]};
    return testing::AssertionSuccess();
}

} // namespace halvane::test

// Frame image files written without an image library: an 8-bit RGB PNG whose
// pixels are stored uncompressed, and a 24-bit bottom-up BMP.
#pragma once

#include <cstdint>
#include <string>

namespace halvane {

// rgb: width x height pixels of red, green, blue bytes, rows top to bottom with
// no padding. The file replaces `path` whole (written to "<path>.tmp" first), so
// a failed write leaves any earlier file as it was. True when every byte landed;
// false, with nothing written, also for sizes the format cannot hold or a null
// `rgb` with pixels to read.
bool write_png(const std::string& path, const std::uint8_t* rgb, std::uint32_t width,
               std::uint32_t height);
bool write_bmp(const std::string& path, const std::uint8_t* rgb, std::uint32_t width,
               std::uint32_t height);

} // namespace halvane

// Image files through stb_image (Debian builds it into libstb).
#include "host/hostlib/context.hpp"
#include "host/hostlib/hostlib.hpp"

#include <stb/stb_image.h>

#include <cstdio>

namespace hostlib {

Image LoadImage(const char* path) {
    detail::note_call();
    Image image{nullptr, 0, 0, 0, 0};
    if (!path) {
        return image;
    }
    int w = 0, h = 0, channels = 0;
    // The final 0 keeps the file's own channel count instead of converting, so the pixel format
    // has to follow from it.
    stbi_uc* data = stbi_load(path, &w, &h, &channels, 0);
    if (!data) {
        TraceLog(LOG_WARNING, "hostlib: cannot load image \"%s\": %s", path, stbi_failure_reason());
        return image;
    }
    // Indexed by channel count, with an unused slot 0: 3 channels give R8G8B8.
    static const int formats[] = {
        0, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA,
        PIXELFORMAT_UNCOMPRESSED_R8G8B8, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    // Keeps the table index in range; the pixels are freed here because the caller gets an empty
    // image.
    if (channels < 1 || channels > 4) {
        stbi_image_free(data);
        return image;
    }
    return Image{data, w, h, 1, formats[channels]};
}

void UnloadImage(Image image) {
    detail::note_call();
    // Pixels from stbi_load need stb's own release call. The null data of a failed load is
    // accepted too.
    stbi_image_free(image.data);
}

} // namespace hostlib

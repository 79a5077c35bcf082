/*
 * Opens a window of fixed size for each test and hands its pixels back for comparison. SetUp
 * leaves a frame open, so a test can draw at once, and TearDown ends that frame before closing the
 * window. Reading the screen sends pending drawing to GL first and returns the rows from the top
 * down.
 */
#include "window_fixture.hpp"

#include "host/hostlib/testing.hpp"

#include <epoxy/gl.h>

#include <ostream>

namespace hostlib::test {

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

void WindowTest::SetUp() {
    SetConfigFlags(0);
    InitWindow(kWidth, kHeight, "hostlib test");
    ASSERT_TRUE(IsWindowReady());
    ASSERT_EQ(GetScreenWidth(), kWidth);
    ASSERT_EQ(GetScreenHeight(), kHeight);
    BeginDrawing();
}

void WindowTest::TearDown() {
    // SetUp may have failed before there was a window, and TearDown runs even then.
    if (IsWindowReady()) {
        EndDrawing();
        CloseWindow();
    }
}

std::vector<Rgb> WindowTest::read_screen() {
    flush_drawing();
    std::vector<unsigned char> raw(static_cast<size_t>(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The frame has not been swapped yet, so what was drawn is still in the back buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    std::vector<Rgb> out(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // GL returns the bottom row first, so y = 0 is taken from raw row 239.
        const unsigned char* row = raw.data() + (kHeight - 1 - y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x) {
            out[y * kWidth + x] = Rgb{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
        }
    }
    return out;
}

Texture2D make_texture(int w, int h, const std::vector<unsigned char>& rgba) {
    Image image{const_cast<unsigned char*>(rgba.data()), w, h, 1,
                PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    return LoadTextureFromImage(image);
}

} // namespace hostlib::test

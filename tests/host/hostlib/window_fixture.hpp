// A window of a fixed size for tests that read back what was drawn.
#pragma once

#include "host/hostlib/hostlib.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hostlib::test {

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c);

class WindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    void SetUp() override;
    void TearDown() override;
    // What is drawn so far this frame, rows top to bottom.
    std::vector<Rgb> read_screen();
    static Rgb at(const std::vector<Rgb>& pixels, int x, int y) { return pixels[y * kWidth + x]; }
};

// A texture of `w` x `h` RGBA pixels.
Texture2D make_texture(int w, int h, const std::vector<unsigned char>& rgba);

} // namespace hostlib::test

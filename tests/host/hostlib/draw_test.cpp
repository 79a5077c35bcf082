// Pixels read back from the window after drawing.
#include "window_fixture.hpp"

#include <cmath>

namespace hostlib::test {
namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 255, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};

using DrawTest = WindowTest;

TEST_F(DrawTest, TextureAtTwiceItsSizeWithPointFilterRepeatsEachTexel) {
    // 4x4 texels, each its own colour.
    std::vector<unsigned char> rgba;
    // Red is 40, 90, 140 or 190 by column and green the same by row, so no two texels match, and a
    // flip or a swap of the axes shows up as a wrong colour.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            rgba.insert(rgba.end(), {static_cast<unsigned char>(40 + x * 50),
                                     static_cast<unsigned char>(40 + y * 50), 7, 255});
        }
    }
    Texture2D tex = make_texture(4, 4, rgba);
    ASSERT_NE(tex.id, 0u);
    SetTextureFilter(tex, TEXTURE_FILTER_POINT);
    ClearBackground(kBlack);
    DrawTexturePro(tex, {0, 0, 4, 4}, {10, 20, 8, 8}, {0, 0}, 0.0f, kWhite);
    const auto px = read_screen();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Integer division maps two destination pixels to each texel: x of 0 and 1 give texel
            // 0 (red 40), x of 7 gives texel 3 (red 190). A blending filter would give values in
            // between and fail the exact comparison.
            const Rgb want{static_cast<unsigned char>(40 + (x / 2) * 50),
                           static_cast<unsigned char>(40 + (y / 2) * 50), 7};
            ASSERT_EQ(at(px, 10 + x, 20 + y), want) << "at dest pixel " << x << "," << y;
        }
    }
    // The rectangle covers x 10 to 17 and y 20 to 27, so these three pixels lie just left of,
    // right of and below it and must keep the background.
    EXPECT_EQ(at(px, 9, 20), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(px, 18, 27), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(px, 10, 28), (Rgb{0, 0, 0}));
    UnloadTexture(tex);
}

TEST_F(DrawTest, RenderTargetIsUpsideDownUnlessDrawnWithNegativeHeight) {
    RenderTexture2D target = LoadRenderTexture(16, 8);
    ASSERT_NE(target.id, 0u);
    BeginTextureMode(target);
    ClearBackground(kBlack);
    DrawRectangleRec({0, 0, 16, 4}, kRed);   // top half
    DrawRectangleRec({0, 4, 16, 4}, kGreen); // bottom half
    EndTextureMode();
    // This clears the window, since EndTextureMode has already left the target. Blue is in neither
    // half of the target, so a copy that was never drawn cannot pass for a drawn one.
    ClearBackground(kBlue);
    struct Case {
        float source_height;
        float dest_x;
        Rgb top, bottom;
    };
    // GL keeps the bottom row of a render target first, so a plain copy with height 8 puts the
    // green half on top. Height -8 turns it over again and red is on top, as it was drawn. The
    // copies start at x 0 and x 50 and are 16 wide, so they do not overlap.
    const Case cases[] = {{-8.0f, 0, {255, 0, 0}, {0, 255, 0}},
                          {8.0f, 50, {0, 255, 0}, {255, 0, 0}}};
    for (const Case& c : cases) {
        DrawTexturePro(target.texture, {0, 0, 16, c.source_height}, {c.dest_x, 0, 16, 8}, {0, 0},
                       0.0f, kWhite);
    }
    const auto px = read_screen();
    for (const Case& c : cases) {
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 8; ++y) {
                ASSERT_EQ(at(px, int(c.dest_x) + x, y), y < 4 ? c.top : c.bottom)
                    << "source height " << c.source_height << " at " << x << "," << y;
            }
        }
    }
    UnloadRenderTexture(target);
}

TEST_F(DrawTest, OddWidthRgbUploadAndUpdateAreNotSheared) {
    // A row is 285 * 3 = 855 bytes, which is not a multiple of 4. With GL's default unpack
    // alignment of 4, each row would be read as 856 bytes, and the picture would slip one byte
    // further on every row.
    constexpr int w = 285, h = 160;
    // The casts wrap modulo 256, so red at x = 284 with seed 0 is 852 - 768 = 84. The same
    // function fills the buffer and gives the expected pixel, so the two cannot drift apart.
    auto pattern = [](int x, int y, int seed) {
        return Rgb{static_cast<unsigned char>(x * 3 + seed), static_cast<unsigned char>(y + seed),
                   static_cast<unsigned char>(x * 7 + y * 3)};
    };
    std::vector<unsigned char> rgb(w * h * 3);
    auto fill = [&](int seed) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgb p = pattern(x, y, seed);
                // Rows are packed with no padding: pixel (x, y) starts at byte (y * w + x) * 3.
                unsigned char* o = &rgb[(y * w + x) * 3];
                o[0] = p.r;
                o[1] = p.g;
                o[2] = p.b;
            }
        }
    };
    fill(0);
    Texture2D tex =
        LoadTextureFromImage(Image{rgb.data(), w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8});
    ASSERT_NE(tex.id, 0u);
    // Seed 0 sends the same bytes as the first upload. Seed 17 shifts red and green, so an update
    // that left the old texels in place would fail there.
    for (int seed : {0, 17}) {
        fill(seed);
        UpdateTexture(tex, rgb.data());
        ClearBackground(kBlack);
        // Source and destination have the same size and fit the 320 by 240 window, so each texel
        // lands on exactly one pixel.
        DrawTexturePro(tex, {0, 0, w, h}, {0, 0, w, h}, {0, 0}, 0.0f, kWhite);
        const auto px = read_screen();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(at(px, x, y), pattern(x, y, seed))
                    << "seed " << seed << " at " << x << "," << y;
            }
        }
    }
    UnloadTexture(tex);
}

TEST_F(DrawTest, RingCoversItsBandAndOnlyTheAnglesAsked) {
    ClearBackground(kBlack);
    DrawRing({80, 80}, 20, 40, 0, 360, 32, kWhite);
    DrawRing({220, 80}, 20, 40, 0, 180, 32, kWhite); // lower half: angles grow clockwise
    const auto px = read_screen();
    const Rgb on{255, 255, 255}, off{0, 0, 0};
    // Sixteen steps of 22.5 degrees go once around the ring.
    for (int k = 0; k < 16; ++k) {
        const float a = static_cast<float>(k) * 3.14159265f / 8.0f;
        // The band runs from radius 20 to 40. The samples stay 3 pixels inside either edge, so
        // rounding to whole pixels and the slight flattening of 32 straight segments cannot change
        // the result.
        for (float r : {23.0f, 30.0f, 37.0f}) {
            EXPECT_EQ(at(px, int(std::lround(80 + r * std::cos(a))),
                         int(std::lround(80 + r * std::sin(a)))),
                      on)
                << "full ring, angle step " << k << " radius " << r;
        }
        // Radii 17 and 43 are the matching samples 3 pixels beyond each edge; 0 and 10 check that
        // the hole is empty.
        for (float r : {0.0f, 10.0f, 17.0f, 43.0f}) {
            EXPECT_EQ(at(px, int(std::lround(80 + r * std::cos(a))),
                         int(std::lround(80 + r * std::sin(a)))),
                      off)
                << "outside the band, angle step " << k << " radius " << r;
        }
    }
    EXPECT_EQ(at(px, 220, 110), on); // 90 degrees: below the centre
    EXPECT_EQ(at(px, 220, 50), off); // 270 degrees: above
    // The point is 30 left of the centre and 3 below it, which is about 174 degrees at radius 30,
    // so it is inside the half that was asked for.
    EXPECT_EQ(at(px, 190, 83), on);  // just short of 180
}

TEST_F(DrawTest, AlphaBlendsSourceOverDestination) {
    struct Case {
        Color background, paint;
        Rgb want;
    };
    // An alpha of 51 is 51 / 255 = 0.2. Black over white leaves 255 * 0.8 = 204, and white over
    // black gives 255 * 0.2 = 51. Alpha 255 replaces the background and alpha 0 leaves it as it
    // was.
    const Case cases[] = {
        {kWhite, {0, 0, 0, 51}, {204, 204, 204}},
        {kBlack, {255, 255, 255, 51}, {51, 51, 51}},
        {kBlack, {255, 0, 255, 255}, {255, 0, 255}},
        {{0, 255, 0, 255}, {255, 0, 0, 0}, {0, 255, 0}},
    };
    ClearBackground(kBlack);
    for (int i = 0; i < 4; ++i) {
        DrawRectangleRec({i * 20.0f, 0, 20, 20}, cases[i].background);
        // The patch sits 5 pixels inside its 20 pixel square, so the pixel read at i * 20 + 10 is
        // well within both.
        DrawRectangleRec({i * 20.0f + 5, 5, 10, 10}, cases[i].paint);
    }
    const auto px = read_screen();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(at(px, i * 20 + 10, 10), cases[i].want) << "case " << i;
    }
}

TEST_F(DrawTest, RectanglesAndOutlinesCoverTheirPixels) {
    ClearBackground(kBlack);
    DrawRectangleRec({10, 10, 30, 20}, kRed);
    DrawRectangleLinesEx({60, 10, 30, 20}, 3, kGreen);
    DrawRectangleRounded({110, 10, 40, 20}, 1.0f, 8, kBlue);
    DrawLineEx({10, 60}, {60, 60}, 4, kWhite);
    DrawCircleV({120, 100}, 10, kWhite);
    const auto px = read_screen();
    EXPECT_EQ(at(px, 10, 10), (Rgb{255, 0, 0}));
    // Starting at 10 with width 30 and height 20, the last pixel covered is (39, 29); x = 40 is
    // already outside.
    EXPECT_EQ(at(px, 39, 29), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(px, 40, 29), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(px, 61, 11), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(px, 75, 20), (Rgb{0, 0, 0})); // inside the outline
    EXPECT_EQ(at(px, 89, 29), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(px, 130, 20), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(px, 110, 10), (Rgb{0, 0, 0})); // rounded corner left empty
    // The line is 4 thick and centred on y = 60, so it covers rows 58 to 61: row 59 is inked and
    // row 63 is not.
    EXPECT_EQ(at(px, 30, 59), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(px, 30, 63), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(px, 120, 100), (Rgb{255, 255, 255}));
    // Seen from the circle's centre, the middle of this pixel is 7.5 across and 7.5 down, a
    // distance of about 10.6, just beyond the radius of 10. A square of the same size would cover
    // it.
    EXPECT_EQ(at(px, 127, 107), (Rgb{0, 0, 0}));
}

} // namespace
} // namespace hostlib::test

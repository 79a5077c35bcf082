// Fragment programs with the default vertex stage, and the built-in font.
#include "window_fixture.hpp"

#include <algorithm>

namespace hostlib::test {
namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};

// The output is texel times tint times shade, with alpha fixed at 1 so that blending plays no
// part. fragColor is declared but not used, so the tint can arrive only through colDiffuse.
const char* const kShadeFs = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform vec3 shade;
out vec4 finalColor;
void main() {
    finalColor = vec4(texture(texture0, fragTexCoord).rgb * colDiffuse.rgb * shade, 1.0);
}
)";

using ShaderTest = WindowTest;

TEST_F(ShaderTest, UniformSetBetweenDrawsAppliesToTheLaterDrawOnly) {
    Shader shader = LoadShaderFromMemory(nullptr, kShadeFs);
    ASSERT_TRUE(IsShaderValid(shader));
    const int loc = GetShaderLocation(shader, "shade");
    ASSERT_GE(loc, 0);
    EXPECT_EQ(GetShaderLocation(shader, "missing"), -1);
    // White texels drop out of the product and leave tint times shade.
    const std::vector<unsigned char> white(4 * 4, 255);
    Texture2D tex = make_texture(2, 2, white);
    ClearBackground(kBlack);
    BeginShaderMode(shader);
    const float first[3] = {1.0f, 0.2f, 0.0f};
    SetShaderValue(shader, loc, first, SHADER_UNIFORM_VEC3);
    DrawTexturePro(tex, {0, 0, 2, 2}, {0, 0, 10, 10}, {0, 0}, 0, kWhite);
    const float second[3] = {0.0f, 1.0f, 0.2f};
    // The first draw must keep its own shade even though the uniform changes before the pixels are
    // read. It gives 255, 0.2 * 255 = 51 and 0; the second gives 0, 255 and 51.
    SetShaderValue(shader, loc, second, SHADER_UNIFORM_VEC3);
    DrawTexturePro(tex, {0, 0, 2, 2}, {20, 0, 10, 10}, {0, 0}, 0, kWhite);
    // The tint reaches the program as colDiffuse.
    DrawTexturePro(tex, {0, 0, 2, 2}, {40, 0, 10, 10}, {0, 0}, 0, Color{255, 51, 0, 255});
    EndShaderMode();
    DrawTexturePro(tex, {0, 0, 2, 2}, {60, 0, 10, 10}, {0, 0}, 0, Color{51, 255, 0, 255});
    const auto px = read_screen();
    EXPECT_EQ(at(px, 5, 5), (Rgb{255, 51, 0}));
    EXPECT_EQ(at(px, 25, 5), (Rgb{0, 255, 51}));
    // The tint 255, 51, 0 times the shade 0, 1, 0.2, still set from the second draw, leaves only
    // green at 51.
    EXPECT_EQ(at(px, 45, 5), (Rgb{0, 51, 0}));
    EXPECT_EQ(at(px, 65, 5), (Rgb{51, 255, 0})); // default program again
    UnloadTexture(tex);
    UnloadShader(shader);
}

TEST_F(ShaderTest, BrokenProgramAnswersIdZeroAndPrintsOneLogLine) {
    ::testing::internal::CaptureStderr();
    // The undeclared name makes the fragment stage fail to compile.
    Shader shader = LoadShaderFromMemory(nullptr, "#version 330\nvoid main() { nonsense; }\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shader.id, 0u);
    EXPECT_FALSE(IsShaderValid(shader));
    ASSERT_EQ(err.rfind("hostlib: shader failed: fragment: ", 0), 0u) << err;
    // A GL log may span several lines, but the message must end up as one.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n');
    // The prefix is 34 characters and the newline one more, so a length over 40 needs at least six
    // characters of log.
    EXPECT_GT(err.size(), 40u) << "the GL log is missing: " << err;
    // Drawing with it falls back to the default program.
    BeginShaderMode(shader);
    ClearBackground(kBlack);
    DrawRectangleRec({0, 0, 4, 4}, kWhite);
    EndShaderMode();
    EXPECT_EQ(at(read_screen(), 1, 1), (Rgb{255, 255, 255}));
}

using TextTest = WindowTest;

TEST_F(TextTest, InkLiesWithinTheMeasuredBox) {
    struct Case {
        const char* text;
        int size;
        int lines;
    };
    // The list takes in a size below 10, sizes that are not multiples of 10, two lines, and
    // letters that take two bytes in UTF-8.
    const Case cases[] = {{"Hello", 10, 1},
                          {"A", 20, 1},
                          {"Wide Text 123!", 15, 1},
                          {"iiiii.,;", 8, 1},
                          {"WWWW", 33, 1},
                          {"two\nlonger line", 20, 2},
                          {"ascii \xC3\xA9t\xC3\xA9", 10, 1}};
    constexpr int x0 = 20, y0 = 30;
    for (const Case& c : cases) {
        ClearBackground(kBlack);
        DrawText(c.text, x0, y0, c.size, kWhite);
        const auto px = read_screen();
        // The box starts inside out, so the first inked pixel sets all four sides. If nothing is
        // drawn, right stays -1 and the check below reports it.
        int left = kWidth, right = -1, top = kHeight, bottom = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!(at(px, x, y) == Rgb{0, 0, 0})) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        const int width = MeasureText(c.text, c.size);
        // Sizes below 10 are drawn at 10, so the limits have to use that size too.
        const int size = std::max(c.size, 10);
        ASSERT_GE(right, 0) << "no ink for \"" << c.text << "\"";
        EXPECT_GE(left, x0) << c.text;
        EXPECT_LT(right, x0 + width) << c.text << " measured " << width;
        // The ink must also come within half the text size of the measured end, or a width that is
        // far too large would pass.
        EXPECT_GT(right, x0 + width - size / 2) << c.text << " measured " << width;
        EXPECT_GE(top, y0) << c.text;
        // Lines are separated by a gap of 2 * (size / 10), in whole numbers. Two lines at size 20
        // take 2 * 20 + 4 = 44 pixels, so the ink must end above row 30 + 44 = 74.
        EXPECT_LT(bottom, y0 + c.lines * size + (c.lines - 1) * 2 * (size / 10)) << c.text;
    }
}

} // namespace
} // namespace hostlib::test

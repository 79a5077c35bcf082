// The four display-effect programs compiled by the real library and drawn into
// render targets, read back pixel by pixel. Read-backs list rows from the top
// of the picture; gl_FragCoord and uGrid count them from the bottom.
#include "host/backend/raylib_api.hpp"
#include "host/backend/raylib_backend_state.hpp"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace halvane {
namespace {

using namespace hostlib; // enum values of the library's types

// Each effect program is compiled in a real window, given its uniforms, and used to draw a small
// source picture into an off-screen target, whose pixels are read back and compared with colours
// worked out by hand. The fixture opens a window for each test and keeps every texture and shader
// it makes, so that they are released before the window closes. A test loads a program, sets the
// uniforms and only then renders. Channels are ints so differences can go negative. The last test
// uses the backend's own loader to check failure and recovery.
struct Rgb {
    int r, g, b;
};

constexpr Color kWhite{255, 255, 255, 255};

// GoogleTest builds a new fixture object for each test, so the two lists start empty and no
// uniform value carries over between tests.
class FxProgram_ : public ::testing::Test {
protected:
    void SetUp() override {
        api.SetConfigFlags(0);
        api.InitWindow(64, 64, "fx programs");
        // A fatal failure here skips the test body, so nothing is compiled or drawn without a
        // window; TearDown still runs.
        ASSERT_TRUE(api.IsWindowReady());
    }
    void TearDown() override {
        // Textures and shaders belong to the window's GL context, so they must go before
        // CloseWindow.
        for (Texture2D t : textures)
            api.UnloadTexture(t);
        for (Shader s : shaders)
            api.UnloadShader(s);
        api.CloseWindow();
    }

    Shader load(FxProgram program) {
        // A null vertex source selects raylib's default vertex shader; only the fragment stage is
        // under test.
        Shader s = api.LoadShaderFromMemory(nullptr, fx_program_source(program));
        EXPECT_TRUE(api.IsShaderValid(s));
        shaders.push_back(s);
        return s;
    }
    void set(Shader s, const char* name, const void* value, int type) {
        const int loc = api.GetShaderLocation(s, name);
        // A location is also negative when the compiler removed a uniform the program does not
        // use. The assertion leaves only this helper, so the test goes on with the value unset.
        ASSERT_GE(loc, 0) << name;
        api.SetShaderValue(s, loc, value, type);
    }
    void set_float(Shader s, const char* name, float v) { set(s, name, &v, SHADER_UNIFORM_FLOAT); }
    void set_vec2(Shader s, const char* name, float x, float y) {
        const float v[2] = {x, y};
        set(s, name, v, SHADER_UNIFORM_VEC2);
    }
    void set_vec4(Shader s, const char* name, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        set(s, name, v, SHADER_UNIFORM_VEC4);
    }

    // An RGB source, rows from the top, point-filtered.
    Texture2D source(int w, int h, const std::vector<Rgb>& pixels) {
        std::vector<unsigned char> bytes;
        for (const Rgb& p : pixels) {
            bytes.push_back(static_cast<unsigned char>(p.r));
            bytes.push_back(static_cast<unsigned char>(p.g));
            bytes.push_back(static_cast<unsigned char>(p.b));
        }
        // The image borrows the vector's memory, which lasts until the upload is done. It must not
        // go to UnloadImage, which would free memory the vector owns.
        Image image{bytes.data(), w, h, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8};
        Texture2D t = api.LoadTextureFromImage(image);
        EXPECT_NE(t.id, 0u);
        // Point filtering keeps stretched texels exact; blended edges would spoil the per-pixel
        // comparisons.
        api.SetTextureFilter(t, TEXTURE_FILTER_POINT);
        textures.push_back(t);
        return t;
    }

    // Draws the whole source stretched over a w x h target through the program;
    // the answer is indexed [row from the top * w + x].
    std::vector<Rgb> render(Shader s, Texture2D src, int w, int h) {
        RenderTexture2D target = api.LoadRenderTexture(w, h);
        EXPECT_NE(target.id, 0u);
        api.BeginDrawing();
        api.BeginTextureMode(target);
        api.ClearBackground(Color{0, 0, 0, 0});
        api.BeginShaderMode(s);
        api.DrawTexturePro(src, Rectangle{0, 0, float(src.width), float(src.height)},
                           Rectangle{0, 0, float(w), float(h)}, Vector2{0, 0}, 0.0f, kWhite);
        api.EndShaderMode();
        // raylib collects draws in a batch and flushes it when the mode ends, so the read-back has
        // to come after this call.
        api.EndTextureMode();
        std::vector<unsigned char> raw(std::size_t(w) * h * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        api.EndDrawing();
        api.UnloadRenderTexture(target);
        std::vector<Rgb> out(std::size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // GL returns the bottom row first. With h = 8, picture row 0 comes from raw row 7;
                // alpha is dropped.
                const unsigned char* p = &raw[(std::size_t(h - 1 - y) * w + x) * 4];
                out[std::size_t(y) * w + x] = Rgb{p[0], p[1], p[2]};
            }
        }
        return out;
    }

    RaylibApi& api = *default_raylib_api();
    std::vector<Texture2D> textures;
    std::vector<Shader> shaders;
};

// Checks all three channels without stopping, so one bad pixel reports each channel that is off.
// The tolerance is inclusive.
void expect_near(const Rgb& got, const Rgb& want, int tolerance, const std::string& where) {
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << where << " red " << got.r;
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << where << " green " << got.g;
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << where << " blue " << got.b;
}

std::vector<Rgb> flat(int n, Rgb c) {
    return std::vector<Rgb>(std::size_t(n), c);
}

TEST_F(FxProgram_, LcdBoostsBeforeTheMask) {
    const Shader s = load(FxProgram::kLcd);
    const Texture2D src = source(4, 4, flat(16, Rgb{153, 77, 26})); // (0.6, 0.3, 0.1)
    set_float(s, "boost", 2.0f);
    set_vec4(s, "uGrid", 1000, 1000, 1, 1); // every fragment outside the view
    set_vec2(s, "uGameSize", 4, 4);
    const int mode = 0;
    set(s, "uMaskMode", &mode, SHADER_UNIFORM_INT);
    set_float(s, "uGridAlpha", 0.4f);
    const std::vector<Rgb> out = render(s, src, 8, 8);
    // Doubling gives 306, 154 and 52: red is clamped to 255 and the others lie within the
    // tolerance of 2. With the fragments outside the view, the grid alpha of 0.4 must leave no
    // trace.
    for (std::size_t i = 0; i < out.size(); ++i)
        expect_near(out[i], Rgb{255, 153, 51}, 2, "pixel " + std::to_string(i));
}

TEST_F(FxProgram_, LcdSmallCellsColourWholeColumnsAndDarkenEvenRows) {
    const Shader s = load(FxProgram::kLcd);
    const Texture2D src = source(6, 4, flat(24, Rgb{255, 255, 255}));
    set_float(s, "boost", 1.0f);
    set_vec4(s, "uGrid", 0, 0, 2, 2);
    set_vec2(s, "uGameSize", 6, 4);
    const int mode = 0;
    set(s, "uMaskMode", &mode, SHADER_UNIFORM_INT);
    set_float(s, "uGridAlpha", 0.4f);
    const std::vector<Rgb> out = render(s, src, 12, 8);
    // 153 is 255 * (1 - 0.4): each column of cells keeps one channel full and dims the other two.
    // The order from the left is blue, red, green, then again from x = 6.
    const Rgb cycle[3] = {{153, 153, 255}, {255, 153, 153}, {153, 255, 153}};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 12; ++x) {
            // y = 7 is the bottom row and gives game row 0, which is even; y = 0 gives 7 / 2 = 3,
            // odd. The top two picture rows therefore show the colour cycle.
            const bool even_row = ((7 - y) / 2) % 2 == 0; // game rows from the bottom
            const Rgb want = even_row ? Rgb{179, 179, 179} : cycle[(x / 2) % 3];
            expect_near(out[y * 12 + x], want, 1,
                        "x " + std::to_string(x) + " row " + std::to_string(y));
        }
    }
}

TEST_F(FxProgram_, DitherStaysWithinHalfAStepAndRepeatsEveryFourPixels) {
    const Shader s = load(FxProgram::kDither);
    const Texture2D src = source(16, 16, flat(256, Rgb{128, 128, 128}));
    set_float(s, "dither", 1.0f);
    set_vec4(s, "uGrid", 0, 0, 1, 1);
    set_vec2(s, "uGameSize", 16, 16);
    const std::vector<Rgb> out = render(s, src, 16, 16);
    std::set<int> levels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Rgb& p = out[y * 16 + x];
            const std::string where = "x " + std::to_string(x) + " row " + std::to_string(y);
            expect_near(p, Rgb{128, 128, 128}, 4, where);
            EXPECT_EQ(p.r, p.g) << where;
            // The wrap-around is valid because 16 is a multiple of 4: x = 14 is compared with x =
            // 2, at the same place in the pattern.
            EXPECT_EQ(p.r, out[y * 16 + (x + 4) % 16].r) << where;
            EXPECT_EQ(p.r, out[((y + 4) % 16) * 16 + x].r) << where;
            levels.insert(p.r);
        }
    }
    // A program that passed the grey through unchanged would meet all the checks above, so several
    // different levels are required as well.
    EXPECT_GE(levels.size(), 4u) << "no threshold pattern";
}

TEST_F(FxProgram_, DebandSmoothsOnlyBelowItsThreshold) {
    // Column of 16 rows: a ramp in red, a flat 100 with a bump of 2 at row 8 in green.
    std::vector<Rgb> pixels;
    // Red climbs by 16 per row, a real gradient that must survive even at threshold 16. The green
    // bump of 2 is the kind of small step that should vanish.
    for (int row = 0; row < 16; ++row)
        pixels.push_back(Rgb{row * 16, row == 8 ? 102 : 100, 50});
    const Texture2D src = source(1, 16, pixels);
    struct Case {
        float deband;
        int bump;
    };
    for (const Case c : {Case{0.0f, 102}, Case{16.0f, 100}}) {
        SCOPED_TRACE(c.deband);
        // Loaded anew for each case; TearDown releases both copies.
        const Shader s = load(FxProgram::kDeband);
        set_float(s, "deband", c.deband);
        // One texel in texture coordinates: the source is 1 wide and 16 high.
        set_vec2(s, "texel", 1.0f, 1.0f / 16);
        const std::vector<Rgb> out = render(s, src, 1, 16);
        // Two rows at each end are left out, where neighbours would lie beyond the picture.
        for (int row = 2; row < 14; ++row) {
            EXPECT_EQ(out[row].r, row * 16) << "ramp row " << row;
        }
        EXPECT_NEAR(out[8].g, c.bump, 1);
        EXPECT_EQ(out[4].g, 100);
    }
}

// Pictures as text: one letter per pixel, rows from the top.
std::vector<Rgb> picture(const std::vector<std::string>& rows) {
    std::vector<Rgb> out;
    for (const std::string& row : rows)
        for (char c : row)
            out.push_back(c == '#' ? Rgb{255, 255, 255}
                                   : (c == 'r' ? Rgb{255, 0, 0} : Rgb{0, 0, 0}));
    return out;
}

std::vector<std::string> as_text(const std::vector<Rgb>& pixels, int w, int h) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            const Rgb& p = pixels[y * w + x];
            // White is tested before red because both have full red. A red value between 0 and 255
            // prints as '?', which no expected picture contains, so a blended pixel fails and
            // shows where it is. Blue is not looked at.
            row += p.r == 255 && p.g == 255 ? '#' : (p.r == 255 ? 'r' : (p.r == 0 ? '.' : '?'));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(FxProgram_, MmpxGoldens) {
    struct Case {
        const char* name;
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"flat", {"rrrr", "rrrr", "rrrr", "rrrr"}, std::vector<std::string>(8, "rrrrrrrr")},
        {"isolated pixel",
         {".....", ".....", "..#..", ".....", "....."},
         {"..........", "..........", "..........", "..........", "....##....", "....##....",
          "..........", "..........", "..........", ".........."}},
        {"staircase",
         {"......", "......", "....##", "..####", "######", "######"},
         // The 2:1 steps come out as one line of that slope.
         {"............", "............", "............", "............", //
          "..........##", "........####", "......######", "....########", //
          "############", "############", "############", "############"}},
    };
    // One program serves all cases; only the source size changes, so uSrc is set again for each.
    const Shader s = load(FxProgram::kMmpx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = int(c.in[0].size());
        const int h = int(c.in.size());
        const Texture2D src = source(w, h, picture(c.in));
        set_vec2(s, "uSrc", float(w), float(h));
        // The output is twice the size each way. In the staircase, plain doubling would give two
        // rows of 4 white pixels and then two of 8; the filter must give 2, 4, 6 and 8 instead.
        EXPECT_EQ(as_text(render(s, src, 2 * w, 2 * h), 2 * w, 2 * h), c.out);
    }
}

TEST_F(FxProgram_, ABrokenSourceFailsOnEveryRequest) {
    RaylibBackend backend(&api, nullptr);
    RaylibBackend::State& state = backend.state_for_test();
    state.open = true; // the fixture's window stands for the backend's own
    // The replacement is not tied to this backend, so it has to be taken back below or later tests
    // would compile the broken text.
    set_fx_program_source_for_test(FxProgram::kDither, "#version 330\nnot a program\n");
    // Asks twice, so a loader that remembered the failure and kept quiet the second time would be
    // caught.
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        ::testing::internal::CaptureStderr();
        load_fx_program(state, FxProgram::kDither);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Searches for the line instead of comparing the whole text, because the library or driver
        // may print its own compile errors around it.
        EXPECT_NE(err.find("raylib_backend: dither shader failed to compile\n"), std::string::npos);
        const ShaderProgram& p = state.programs[static_cast<int>(FxProgram::kDither)];
        EXPECT_FALSE(p.loaded);
        EXPECT_EQ(p.shader.id, 0u);
        for (int loc : p.locs)
            EXPECT_EQ(loc, -1);
    }
    // Null brings the built-in source back. The next load must then succeed in the same state, so
    // an earlier failure does not block the program for good.
    set_fx_program_source_for_test(FxProgram::kDither, nullptr);
    ::testing::internal::CaptureStderr();
    load_fx_program(state, FxProgram::kDither);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "raylib_backend: dither shader enabled\n");
    EXPECT_GE(state.programs[static_cast<int>(FxProgram::kDither)].locs[0], 0);
    // This program was not loaded through the fixture, so its cleanup list does not hold it; it is
    // released here while the window is still open.
    unload_fx_program(state, FxProgram::kDither);
    // The window is the fixture's to close, so the backend must not go out of scope still marked
    // as having one open.
    state.open = false;
}

} // namespace
} // namespace halvane

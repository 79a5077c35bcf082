// The layout of the picture in the window and the passes one frame draws, read
// from the recording table as short lines named after the backend's record:
// "into A", "shader dither", "draw game 0,0,240,160 -> 0,17,999,666".
#include "host/backend/video_fixture.hpp"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace halvane {
namespace {

using Lines = std::vector<std::string>;

// The cases set effects through fx, present a frame and compare trace() with the expected lines.
// Uniform values are not part of the trace, so uniform() and int_uniform() read them from the same
// log. The helpers look names, ids and locations up in the live state, so they must be called
// before backend.close().
class Passes : public test::VideoFixture {
protected:
    // fx runs here before any window is open, and the settings outlast open and close, so each
    // open_at in a case starts with dither at 0.
    void SetUp() override {
        VideoFixture::SetUp();
        // Effects off unless a case turns them on (dither starts at 1).
        fx([](FxSettings& s) { s.dither = 0.0f; });
    }

    // The calls of the last frame, from BeginDrawing to EndDrawing.
    Lines trace() {
        const RaylibBackend::State& s = state();
        // Ids are resolved against the state as it is now, not as it was at the call, so a texture
        // replaced since then shows as "?" and its id.
        std::map<unsigned, std::string> names{{s.texture.id, "game"}};
        const std::pair<const RenderTarget*, const char*> targets[] = {{&s.mmpx_target, "mmpx"},
                                                                       {&s.sharp_target, "sharp"},
                                                                       {&s.offscreen_a, "A"},
                                                                       {&s.offscreen_b, "B"}};
        for (const auto& [t, name] : targets) {
            if (t->valid) {
                // BeginTextureMode records the render target's id and DrawTexturePro its colour
                // texture's, so both lead to one name. All ids share this map, which therefore
                // needs framebuffer and texture ids that never coincide.
                names[t->target.id] = name;
                names[t->target.texture.id] = name;
            }
        }
        // Indexed by program number, so the order must follow FxProgram and the list must hold at
        // least kFxPrograms names.
        const char* programs[] = {"lcd", "dither", "mmpx", "deband"};
        std::map<unsigned, std::string> shaders;
        for (int i = 0; i < kFxPrograms; ++i)
            if (s.programs[i].loaded)
                shaders[s.programs[i].shader.id] = programs[i];

        // Recorded structs are text with the id first, so the number after the brace is enough:
        // "{503, ..." gives 503. An id missing from the map comes out as "?503", which makes a
        // failed comparison readable.
        auto name_of = [](const std::map<unsigned, std::string>& m, const std::string& arg) {
            const unsigned id =
                unsigned(std::strtoul(arg.c_str() + arg.find('{') + 1, nullptr, 10));
            auto it = m.find(id);
            return it == m.end() ? "?" + std::to_string(id) : it->second;
        };
        // Turns the text "{0, 17, 999, 666}", with whatever stands before the brace, into
        // "0,17,999,666".
        auto rect = [](std::string r) {
            r = r.substr(r.find('{') + 1);
            r.pop_back();
            std::string out;
            for (char c : r)
                if (c != ' ')
                    out += c;
            return out;
        };

        Lines out;
        bool drawing = false;
        for (const test::FakeCall& c : api.calls()) {
            if (c.name == "BeginDrawing") {
                // Each BeginDrawing drops the lines gathered so far, so only the last frame
                // remains, however many the log holds.
                out.clear();
                drawing = true;
            } else if (!drawing) {
                // Calls between frames, such as loading a target or a texture, are not part of the
                // picture. Calls inside a frame that match no branch are left out too,
                // EndShaderMode among them.
                continue;
            } else if (c.name == "EndDrawing") {
                drawing = false;
            } else if (c.name == "BeginTextureMode") {
                out.push_back("into " + name_of(names, c.args[0]));
            } else if (c.name == "EndTextureMode") {
                out.push_back("end");
            } else if (c.name == "BeginShaderMode") {
                out.push_back("shader " + name_of(shaders, c.args[0]));
            } else if (c.name == "ClearBackground") {
                // Two colours get a name: the window's background, and the fully transparent one
                // used for the targets that hold only the enlarged game picture.
                out.push_back(c.args[0] == "Color{0, 7, 11, 20}" ? "clear window"
                              : c.args[0] == "Color{0, 0, 0, 0}" ? "clear transparent"
                                                                 : "clear " + c.args[0]);
            } else if (c.name == "DrawTexturePro") {
                out.push_back("draw " + name_of(names, c.args[0]) + " " + rect(c.args[1]) + " -> " +
                              rect(c.args[2]));
            }
        }
        return out;
    }

    // The values set for a uniform location of a program during the last frame.
    std::vector<float> floats(const test::FakeCall& c) {
        // Four bytes make one float. The bytes are copied rather than cast, since a byte buffer
        // promises no alignment for floats.
        std::vector<float> v(c.bytes.size() / 4);
        std::memcpy(v.data(), c.bytes.data(), v.size() * 4);
        return v;
    }
    // Walks the whole log, so the last matching call wins; clear the log first if earlier frames
    // could interfere. Calls are matched by location alone, not by shader, which needs locations
    // that differ between programs. The result is empty if the uniform was never set.
    std::vector<float> uniform(FxProgram p, int slot) {
        const ShaderProgram& prog = state().programs[static_cast<int>(p)];
        std::vector<float> got;
        for (const test::FakeCall& c : api.calls_named("SetShaderValue"))
            if (c.number(1) == prog.locs[slot])
                got = floats(c);
        return got;
    }
    // Like uniform(), but copies the four bytes as an int without converting them. It answers -1
    // when nothing was set, a value no mask mode uses.
    int int_uniform(FxProgram p, int slot) {
        const ShaderProgram& prog = state().programs[static_cast<int>(p)];
        int v = -1;
        for (const test::FakeCall& c : api.calls_named("SetShaderValue"))
            if (c.number(1) == prog.locs[slot] && c.bytes.size() == 4)
                std::memcpy(&v, c.bytes.data(), 4);
        return v;
    }

    // Makes the n-th LoadRenderTexture from now on fail (1-based).
    void fail_render_texture(int n) {
        // The responder outlives this function, so the count lives on the heap and is shared by
        // all copies of the lambda.
        auto calls = std::make_shared<int>(0);
        api.set_responder("LoadRenderTexture", [calls, n](const test::FakeCall& c) {
            // The failing call returns the zeroed struct, and id 0 is how raylib reports a failed
            // load. With n = 0 no call fails, because the count is already 1 at the first one.
            RenderTexture2D t{};
            if (++*calls != n) {
                // Steps of two leave room for the texture id: the first target is 502 with texture
                // 503, the second 504 with 505, so trace() can tell them apart.
                t.id = 500u + unsigned(*calls) * 2;
                t.texture = Texture2D{t.id + 1, int(c.number(0)), int(c.number(1)), 1, 7};
            }
            return std::any(t);
        });
    }
};

// The view is the largest whole multiple of the reduced aspect that fits, centred with the odd
// pixel below or to the right. 240x160 reduces to 3:2, and 1000x700 holds 333 such units: 999x666,
// with 34 spare rows split 17 and 17. 285x160 reduces to 57:32, and 1280x720 holds 22 units:
// 1254x704 at 13,8. Two columns hold no unit of 3, so that view is empty.
TEST_F(Passes, LayoutKeepsTheExactAspectInWholeUnits) {
    struct Case {
        int gw, gh, sw, sh;
        int view[4];
        int integer_scale;
    };
    const Case cases[] = {
        {240, 160, 960, 640, {0, 0, 960, 640}, 4},
        {240, 160, 1000, 700, {0, 17, 999, 666}, 0},
        {285, 160, 1280, 720, {13, 8, 1254, 704}, 0},
        {240, 160, 2, 160, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gw) + "x" + std::to_string(c.gh) + " in " +
                     std::to_string(c.sw) + "x" + std::to_string(c.sh));
        open_at(c.sw, c.sh, c.gw, c.gh);
        present();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(state().view_rect[i], c.view[i]) << i;
        // The scale is nonzero only for an exact whole multiple: 960/240 is 4, while 999/240 is
        // about 4.16 and gives 0.
        EXPECT_EQ(state().integer_scale, c.integer_scale);
        EXPECT_EQ(state().screen_width, c.sw);
        EXPECT_EQ(state().screen_height, c.sh);
        const std::string dest = std::to_string(c.view[0]) + "," + std::to_string(c.view[1]) + "," +
                                 std::to_string(c.view[2]) + "," + std::to_string(c.view[3]);
        // An empty view draws no picture, but the window is still cleared and EndDrawing still
        // runs once.
        const Lines picture =
            c.view[2] == 0 ? Lines{"clear window"}
                           : Lines{"clear window", "draw game 0,0," + std::to_string(c.gw) + "," +
                                                       std::to_string(c.gh) + " -> " + dest};
        EXPECT_EQ(trace(), picture);
        EXPECT_EQ(api.count("EndDrawing"), 1u);
        backend.close();
    }
}

TEST_F(Passes, SharpScalingPrescalesByTheWholeFactorUnlessTheScaleIsExact) {
    BackendConfig config;
    config.sharp_scaling = true;
    open_at(1000, 700, 240, 160, config);
    present();
    // 999/240 is about 4.16, so the whole factor is 4 and the sharp target is 960x640. The second
    // draw stretches that to the view. Its source height is negative because OpenGL stores render
    // targets bottom row first, and without the flip the picture would be upside down.
    EXPECT_EQ(trace(), (Lines{"clear window", "into sharp", "clear transparent",
                              "draw game 0,0,240,160 -> 0,0,960,640", "end",
                              "draw sharp 0,0,960,-640 -> 0,17,999,666"}));
    EXPECT_EQ(api.last("SetTextureFilter").number(1), 1) << "the sharp target filters bilinearly";
    backend.close();

    // At exactly four times the game size the prescaled copy would equal the final picture, so the
    // game texture is drawn directly and no target is made.
    open_at(960, 640, 240, 160, config);
    present();
    EXPECT_EQ(trace(), (Lines{"clear window", "draw game 0,0,240,160 -> 0,0,960,640"}));
    EXPECT_EQ(api.count("LoadRenderTexture"), 0u);
}

// Twice 240x160 is 480x320. A window of 479x320 holds only 159 units of 3:2, a view of 477x318,
// and 1000x319 gives the same view, so one missing pixel in either direction turns the pass off.
TEST_F(Passes, MmpxOnlyFromTwiceTheGameSize) {
    struct Case {
        int sw, sh;
        bool mmpx;
    };
    for (const Case c : {Case{480, 320, true}, Case{479, 320, false}, Case{1000, 319, false}}) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
        open_at(c.sw, c.sh);
        fx([](FxSettings& s) { s.edge_smoothing = true; });
        // Drops the calls made by opening and by changing the settings, so the counts below belong
        // to the frame alone.
        api.clear_log();
        present();
        const Lines got = trace();
        if (c.mmpx) {
            EXPECT_EQ(got, (Lines{"clear window", "into mmpx", "clear transparent", "shader mmpx",
                                  "draw game 0,0,240,160 -> 0,0,480,320", "end",
                                  "draw mmpx 0,0,480,-320 -> 0,0,480,320"}));
            EXPECT_EQ(uniform(FxProgram::kMmpx, 0), (std::vector<float>{240, 160}));
            // Filter 0 is raylib's point filter. The sharp target differs here: it is bilinear
            // whatever the game texture uses.
            EXPECT_EQ(api.last("SetTextureFilter").number(1), 0) << "follows the game texture";
        } else {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[1].find("draw game"), 0u);
            EXPECT_EQ(api.count("LoadRenderTexture"), 0u);
        }
        backend.close();
    }
}

// Deband reads the game texture and places it in A at its window position, so A and B are both as
// large as the window. Dither then copies A to B one to one, and B goes to the window. Every draw
// from a target flips it, so the picture stays upright through both steps.
TEST_F(Passes, DebandThenDitherThroughAThenB) {
    open_at(1000, 701); // an odd margin: 17 rows above the view, 18 below
    fx([](FxSettings& s) {
        s.deband = 4.0f;
        s.dither = 1.5f;
    });
    api.clear_log();
    present();
    EXPECT_EQ(trace(),
              (Lines{"clear window", "into A", "clear window", "shader deband",
                     "draw game 0,0,240,160 -> 0,17,999,666", "end", "into B", "clear window",
                     "shader dither", "draw A 0,0,1000,-701 -> 0,0,1000,701", "end",
                     "draw B 0,0,1000,-701 -> 0,0,1000,701"}));
    EXPECT_EQ(state().offscreen_a.width, 1000);
    EXPECT_EQ(state().offscreen_b.height, 701);
    EXPECT_EQ(uniform(FxProgram::kDeband, 0), (std::vector<float>{4.0f}));
    // One texel of the game texture, since deband samples the game picture and not the enlarged
    // one.
    EXPECT_EQ(uniform(FxProgram::kDeband, 1), (std::vector<float>{1.0f / 240, 1.0f / 160}));
    EXPECT_EQ(uniform(FxProgram::kDither, 0), (std::vector<float>{1.5f}));
    // uGrid.y is the view's lower edge counted from the window's bottom.
    EXPECT_EQ(uniform(FxProgram::kDither, 1),
              (std::vector<float>{0, 18, 999.0f / 240, 666.0f / 160}));
    EXPECT_EQ(uniform(FxProgram::kDither, 2), (std::vector<float>{240, 160}));

    // Reused on the next frame; a new window size makes new ones.
    api.clear_log();
    present();
    EXPECT_EQ(api.count("LoadRenderTexture"), 0u);
    // Changes the fake window behind the backend's back; the next present has to notice the new
    // size by itself.
    api.SetWindowSize(1200, 800);
    present();
    EXPECT_EQ(api.count("UnloadRenderTexture"), 2u);
    EXPECT_EQ(state().offscreen_a.width, 1200);
}

// A is loaded before B, so failing = 2 hits B and failing = 1 hits A. Losing B keeps the deband
// result in A and skips dither. Losing A leaves no place for either pass, and the game is drawn
// straight to the window. Dither alone needs just A.
TEST_F(Passes, FailedTargetsSkipTheirPasses) {
    struct Case {
        const char* name;
        float deband;
        int failing; // which LoadRenderTexture fails
        Lines lines;
    };
    const Case cases[] = {
        {"B fails: no dither",
         4.0f,
         2,
         {"clear window", "into A", "clear window", "shader deband",
          "draw game 0,0,240,160 -> 0,0,480,320", "end", "draw A 0,0,480,-320 -> 0,0,480,320"}},
        {"A fails: neither", 4.0f, 1, {"clear window", "draw game 0,0,240,160 -> 0,0,480,320"}},
        {"only dither",
         0.0f,
         0,
         {"clear window", "into A", "clear window", "shader dither",
          "draw game 0,0,240,160 -> 0,0,480,320", "end", "draw A 0,0,480,-320 -> 0,0,480,320"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_at(480, 320);
        // Installed before the effects are turned on, so the count starts with the first target
        // they need.
        fail_render_texture(c.failing);
        const float deband = c.deband;
        fx([deband](FxSettings& s) {
            s.deband = deband;
            s.dither = 1.0f;
        });
        api.clear_log();
        present();
        EXPECT_EQ(trace(), c.lines);
        backend.close();
        api.clear_answers("LoadRenderTexture");
        // Settings outlast close(), so the next case would otherwise open its window with these
        // effects on, before its own failing target is chosen.
        fx([](FxSettings& s) {
            s.deband = 0.0f;
            s.dither = 0.0f;
        });
    }
}

// Mode 0 is the LCD mask alone, 1 the grid alone and 2 both. A grid with alpha 0 counts as off, so
// with lcd set it gives 0 rather than 2, and without lcd there is no pass.
TEST_F(Passes, LcdMaskModes) {
    struct Case {
        const char* name;
        bool pixel_grid;
        float grid_alpha;
        bool lcd;
        int mode; // -1: no LCD pass
    };
    const Case cases[] = {
        {"grid", true, 0.4f, false, 1},
        {"grid and lcd", true, 0.4f, true, 2},
        {"lcd", false, 0.4f, true, 0},
        {"grid at alpha 0", true, 0.0f, false, -1},
        {"grid at alpha 0, lcd", true, 0.0f, true, 0},
        {"neither", false, 0.4f, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_at(1000, 700);
        fx([&c](FxSettings& s) {
            s.pixel_grid = c.pixel_grid;
            s.grid_alpha = c.grid_alpha;
            s.lcd = c.lcd;
            // Set in every row, including those without a pass: a boost on its own does not start
            // the LCD shader.
            s.boost = 1.5f;
        });
        api.clear_log();
        present();
        if (c.mode < 0) {
            EXPECT_EQ(trace(), (Lines{"clear window", "draw game 0,0,240,160 -> 0,17,999,666"}));
            EXPECT_EQ(api.count("SetShaderValue"), 0u);
        } else {
            EXPECT_EQ(trace(), (Lines{"clear window", "shader lcd",
                                      "draw game 0,0,240,160 -> 0,17,999,666"}));
            EXPECT_EQ(int_uniform(FxProgram::kLcd, 3), c.mode);
            EXPECT_EQ(uniform(FxProgram::kLcd, 0), (std::vector<float>{1.5f}));
            EXPECT_EQ(uniform(FxProgram::kLcd, 1),
                      (std::vector<float>{0, 17, 999.0f / 240, 666.0f / 160}));
            EXPECT_EQ(uniform(FxProgram::kLcd, 2), (std::vector<float>{240, 160}));
            EXPECT_EQ(uniform(FxProgram::kLcd, 4), (std::vector<float>{c.grid_alpha}));
            // Counted from the log because trace() does not list the end of a shader.
            EXPECT_EQ(api.count("EndShaderMode"), 1u);
        }
        backend.close();
        // Alpha and boost may stay as they are, because each row sets them again.
        fx([](FxSettings& s) {
            s.pixel_grid = false;
            s.lcd = false;
        });
    }
}

// Dither has already put the laid-out picture into A, so the LCD shader runs on the final draw,
// which covers the whole window and not just the view.
TEST_F(Passes, LcdDrawsOverTheWholeWindowAfterAnOffscreenPass) {
    open_at(1000, 700);
    fx([](FxSettings& s) {
        s.lcd = true;
        s.dither = 1.0f;
    });
    api.clear_log();
    present();
    const Lines lines = trace();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "shader lcd");
    EXPECT_EQ(lines.back(), "draw A 0,0,1000,-700 -> 0,0,1000,700");
}

TEST_F(Passes, MissingUniformLocationsAreNotSet) {
    int next = 0;
    // raylib answers -1 for a uniform the shader lacks. The others get a running number, unique
    // across all programs. The recorded argument is quoted text, hence the escaped quotes.
    api.set_responder("GetShaderLocation", [&next](const test::FakeCall& c) {
        return std::any(c.args[1] == "\"uGrid\"" || c.args[1] == "\"deband\"" ? -1 : next++);
    });
    open_at(1000, 700);
    fx([](FxSettings& s) {
        s.lcd = true;
        s.deband = 2.0f;
        s.dither = 1.0f;
    });
    api.clear_log();
    present();
    const std::vector<test::FakeCall> sets = api.calls_named("SetShaderValue");
    // deband: texel; dither: dither, uGameSize; LCD: boost, uGameSize, uMaskMode, uGridAlpha.
    EXPECT_EQ(sets.size(), 7u);
    for (const test::FakeCall& c : sets)
        EXPECT_GE(c.number(1), 0) << c.text();
}

} // namespace
} // namespace halvane

/*
 * Carries the game texture through a chain of optional passes by handing one Source along. A pass
 * that runs draws the current source into a render target and replaces the source with that
 * target; a pass that is switched off, does not suit the view size or cannot get its target leaves
 * the source as it was, so the chain still ends in a picture. draw_picture settles which programs
 * are usable first, then runs the passes in a fixed order and draws the result where the layout
 * wants it. The targets live in State and are reused from frame to frame while their size holds.
 */
#include "host/backend/video_passes.hpp"

#include <algorithm>

namespace halvane {
namespace {

using hostlib::SHADER_UNIFORM_FLOAT;
using hostlib::SHADER_UNIFORM_INT;
using hostlib::SHADER_UNIFORM_VEC2;
using hostlib::SHADER_UNIFORM_VEC4;
using hostlib::TEXTURE_FILTER_BILINEAR;
using hostlib::TEXTURE_FILTER_POINT;

using State = RaylibBackend::State;

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kTransparent{0, 0, 0, 0};
// Passed to ensure_target to leave a new texture's filter alone; negative, so it cannot equal a
// raylib filter value.
constexpr int kDefaultFilter = -1;

// What the next pass draws from. A render target's texture is stored upside
// down, so its rectangle has a negative height.
struct Source {
    Texture2D texture;
    Rectangle rect;
    bool whole_window; // an offscreen target: it already holds the layout
};

ShaderProgram& program(State& s, FxProgram p) {
    return s.programs[static_cast<int>(p)];
}

// Loads on demand and reports the outcome, so a program that did not load switches its effect off
// instead of being drawn with.
bool use_program(State& s, FxProgram p) {
    load_fx_program(s, p);
    return program(s, p).loaded;
}

// Keeps a valid target of this size or makes a new one; false when it cannot be made.
bool ensure_target(State& s, RenderTarget& t, int w, int h, int filter) {
    if (t.valid && t.width == w && t.height == h)
        return true;
    // The old target is released before the new one is requested, so both sizes are not held at
    // once.
    unload_render_target(s, t);
    const RenderTexture2D made = s.api->LoadRenderTexture(w, h);
    if (made.id == 0)
        return false;
    t.target = made;
    t.valid = true;
    t.width = w;
    t.height = h;
    if (filter != kDefaultFilter)
        s.api->SetTextureFilter(made.texture, filter);
    return true;
}

// Wraps a finished target as the next source. A 480x320 target gives {0, 0, 480, -320}, and
// DrawTexturePro turns the picture upright again.
Source flipped(const RenderTarget& t, bool whole_window) {
    return Source{t.target.texture, Rectangle{0, 0, float(t.width), -float(t.height)},
                  whole_window};
}

void set_uniform(State& s, const ShaderProgram& p, int slot, const void* value, int type) {
    // raylib reports -1 for a uniform the linked shader lacks, including one removed as unused;
    // that value is skipped.
    if (p.locs[slot] >= 0)
        s.api->SetShaderValue(p.shader, p.locs[slot], value, type);
}

// uGrid and uGameSize, shared by the dither and LCD programs. The shaders
// compare uGrid.y with gl_FragCoord, which counts rows from the bottom.
struct GridValues {
    float grid[4];
    float game[2];
};

GridValues grid_values(const State& s) {
    const int* v = s.view_rect;
    const float gw = float(s.game_width), gh = float(s.game_height);
    GridValues g{};
    g.grid[0] = float(v[0]);
    // Turns the view's top edge into a distance from the bottom: with a 600-row screen and a
    // 480-row view starting at row 40, 600 - 40 - 480 = 80.
    g.grid[1] = float(s.screen_height - v[1] - v[3]);
    // Window pixels per game pixel, possibly fractional: a 720-wide view of a 240-wide game gives
    // 3. An empty game size gives 0 rather than a division by zero.
    g.grid[2] = s.game_width > 0 ? float(v[2]) / gw : 0.0f;
    g.grid[3] = s.game_height > 0 ? float(v[3]) / gh : 0.0f;
    g.game[0] = gw;
    g.game[1] = gh;
    return g;
}

void set_dither_uniforms(State& s) {
    const ShaderProgram& p = program(s, FxProgram::kDither);
    const GridValues g = grid_values(s);
    set_uniform(s, p, 0, &s.dither, SHADER_UNIFORM_FLOAT);
    set_uniform(s, p, 1, g.grid, SHADER_UNIFORM_VEC4);
    set_uniform(s, p, 2, g.game, SHADER_UNIFORM_VEC2);
}

void set_deband_uniforms(State& s) {
    const ShaderProgram& p = program(s, FxProgram::kDeband);
    // One game pixel in texture coordinates, 1/240 by 1/160 for a 240x160 game. It is taken from
    // the game size, not the source size, so the step stays the same when an earlier pass has
    // enlarged the picture.
    const float texel[2] = {s.game_width > 0 ? 1.0f / float(s.game_width) : 0.0f,
                            s.game_height > 0 ? 1.0f / float(s.game_height) : 0.0f};
    set_uniform(s, p, 0, &s.deband, SHADER_UNIFORM_FLOAT);
    set_uniform(s, p, 1, texel, SHADER_UNIFORM_VEC2);
}

// One pass into an offscreen target through a program.
void draw_into(State& s, RenderTarget& t, Color clear, FxProgram p, void (*uniforms)(State&),
               const Source& src, Rectangle dest) {
    RaylibApi& api = *s.api;
    api.BeginTextureMode(t.target);
    // `dest` may cover only the view; the clear gives the margins around it their colour.
    api.ClearBackground(clear);
    api.BeginShaderMode(program(s, p).shader);
    uniforms(s);
    api.DrawTexturePro(src.texture, src.rect, dest, Vector2{0, 0}, 0.0f, kWhite);
    api.EndShaderMode();
    api.EndTextureMode();
}

void mmpx_pass(State& s, Source& src) {
    RaylibApi& api = *s.api;
    const ShaderProgram& mmpx = program(s, FxProgram::kMmpx);
    // MMPX doubles the picture, so it runs only when the view can hold the doubled size: a 240x160
    // game needs at least 480x320.
    const int w = 2 * s.game_width, h = 2 * s.game_height;
    if (!s.edge_smoothing || !mmpx.loaded || s.view_rect[2] < w || s.view_rect[3] < h)
        return;
    const int filter = s.linear_filter ? TEXTURE_FILTER_BILINEAR : TEXTURE_FILTER_POINT;
    if (!ensure_target(s, s.mmpx_target, w, h, filter))
        return;
    api.BeginTextureMode(s.mmpx_target.target);
    api.ClearBackground(kTransparent);
    api.BeginShaderMode(mmpx.shader);
    const float size[2] = {float(s.game_width), float(s.game_height)};
    set_uniform(s, mmpx, 0, size, SHADER_UNIFORM_VEC2);
    api.DrawTexturePro(src.texture, src.rect, Rectangle{0, 0, float(w), float(h)}, Vector2{0, 0},
                       0.0f, kWhite);
    api.EndShaderMode();
    api.EndTextureMode();
    // The target holds the picture alone, without margins, so a later draw must still place it in
    // the view.
    src = flipped(s.mmpx_target, false);
}

// An integer enlargement of whatever the source is now (the MMPX picture when
// that pass ran), left for the final draw to scale by the remaining ratio.
void sharp_pass(State& s, Source& src) {
    RaylibApi& api = *s.api;
    const int src_w = int(src.rect.width);
    // After the MMPX pass the height is negative, so its size is taken without the sign.
    const int src_h = int(src.rect.height < 0 ? -src.rect.height : src.rect.height);
    if (!s.sharp_scaling || src_w <= 0 || src_h <= 0 || s.integer_scale != 0)
        return;
    // The largest whole factor that fits both ways. A 240x160 source in a 1000x700 view gets
    // min(4, 4) = 4, a 960x640 target; after MMPX the 480x320 source gets 2 and the same target. A
    // factor of 1 would only copy, and 0 means the view is smaller than the source.
    const int factor = std::min(s.view_rect[2] / src_w, s.view_rect[3] / src_h);
    if (factor <= 1)
        return;
    const int w = factor * src_w, h = factor * src_h;
    // Bilinear suits the small stretch that is left, such as 960 to 1000: only the borders between
    // enlarged pixels are blended.
    if (!ensure_target(s, s.sharp_target, w, h, TEXTURE_FILTER_BILINEAR))
        return;
    api.BeginTextureMode(s.sharp_target.target);
    api.ClearBackground(kTransparent);
    api.DrawTexturePro(src.texture, src.rect, Rectangle{0, 0, float(w), float(h)}, Vector2{0, 0},
                       0.0f, kWhite);
    api.EndTextureMode();
    src = flipped(s.sharp_target, false);
}

void deband_dither_passes(State& s, Source& src, Color window, bool deband, bool dither) {
    const int sw = s.screen_width, sh = s.screen_height;
    if ((!deband && !dither) || sw <= 0 || sh <= 0)
        return;
    // Screen-sized, not view-sized: the dither shader compares gl_FragCoord with a grid given in
    // window pixels, so the target's coordinates must match the window's.
    if (!ensure_target(s, s.offscreen_a, sw, sh, kDefaultFilter))
        return;
    const int* v = s.view_rect;
    const Rectangle view{float(v[0]), float(v[1]), float(v[2]), float(v[3])};
    if (!deband) {
        draw_into(s, s.offscreen_a, window, FxProgram::kDither, set_dither_uniforms, src, view);
        src = flipped(s.offscreen_a, true);
        return;
    }
    // The second target is secured before drawing starts. If it cannot be made, dither is dropped
    // and the debanded picture is still shown.
    const bool then_dither = dither && ensure_target(s, s.offscreen_b, sw, sh, kDefaultFilter);
    draw_into(s, s.offscreen_a, window, FxProgram::kDeband, set_deband_uniforms, src, view);
    src = flipped(s.offscreen_a, true);
    if (!then_dither)
        return;
    // A target cannot be read while it is drawn to, hence the second one. The source already
    // contains the margins, so it is copied over the full area instead of being fitted into the
    // view again.
    draw_into(s, s.offscreen_b, window, FxProgram::kDither, set_dither_uniforms, src,
              Rectangle{0, 0, float(sw), float(sh)});
    src = flipped(s.offscreen_b, true);
}

} // namespace

void draw_picture(State& s, Color window_colour) {
    RaylibApi& api = *s.api;
    const int* v = s.view_rect;
    if (v[2] <= 0 || v[3] <= 0)
        return;

    // An LCD grid of alpha 0 would draw nothing: the plain LCD mask then decides.
    bool lcd_pass = false;
    // What the LCD program draws: 0 the LCD mask alone, 1 the pixel grid alone, 2 both.
    int mask_mode = 0;
    if (s.pixel_grid && s.grid_alpha > 0.0f) {
        lcd_pass = use_program(s, FxProgram::kLcd);
        mask_mode = s.lcd ? 2 : 1;
    } else if (s.lcd) {
        lcd_pass = use_program(s, FxProgram::kLcd);
    }
    // The strength is tested first, so a program is not requested while its effect is off.
    const bool deband = s.deband > 0.0f && use_program(s, FxProgram::kDeband);
    const bool dither = s.dither > 0.0f && use_program(s, FxProgram::kDither);

    Source src{s.texture, Rectangle{0, 0, float(s.game_width), float(s.game_height)}, false};
    // MMPX works on single game pixels and must come before any enlargement; the sharp pass then
    // measures whatever source it receives.
    mmpx_pass(s, src);
    sharp_pass(s, src);
    deband_dither_passes(s, src, window_colour, deband, dither);

    // A whole-window source goes over the full screen; fitting it into the view would shrink it
    // and add the margins twice.
    const Rectangle dest = src.whole_window
                               ? Rectangle{0, 0, float(s.screen_width), float(s.screen_height)}
                               : Rectangle{float(v[0]), float(v[1]), float(v[2]), float(v[3])};
    // Also the way out when the LCD program did not load: the picture appears without a mask.
    if (!lcd_pass) {
        api.DrawTexturePro(src.texture, src.rect, dest, Vector2{0, 0}, 0.0f, kWhite);
        return;
    }
    const ShaderProgram& lcd = program(s, FxProgram::kLcd);
    const GridValues g = grid_values(s);
    api.BeginShaderMode(lcd.shader);
    set_uniform(s, lcd, 0, &s.boost, SHADER_UNIFORM_FLOAT);
    set_uniform(s, lcd, 1, g.grid, SHADER_UNIFORM_VEC4);
    set_uniform(s, lcd, 2, g.game, SHADER_UNIFORM_VEC2);
    set_uniform(s, lcd, 3, &mask_mode, SHADER_UNIFORM_INT);
    set_uniform(s, lcd, 4, &s.grid_alpha, SHADER_UNIFORM_FLOAT);
    api.DrawTexturePro(src.texture, src.rect, dest, Vector2{0, 0}, 0.0f, kWhite);
    api.EndShaderMode();
}

} // namespace halvane

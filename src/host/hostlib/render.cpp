// The renderer: one vertex batch drawn with the current program, texture and
// colDiffuse; the default program; projection for the window or a target.
#include "host/hostlib/context.hpp"
#include "host/hostlib/hostlib.hpp"

#include <epoxy/gl.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace hostlib {
namespace detail {
namespace {

// 24576 vertices, room for 4096 quads of two triangles each.
constexpr int kBatchVertices = 6 * 4096;

// The three input names are the ones build() ties to attributes 0, 1 and 2, so a replacement
// vertex shader has to use them too.
const char* const kDefaultVs = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
uniform mat4 mvp;
out vec2 fragTexCoord;
out vec4 fragColor;
void main() {
    fragTexCoord = vertexTexCoord;
    fragColor = vertexColor;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// A product of three colours, so a white factor drops out: shapes sample a white texel and bring
// their colour in the vertices, while textured quads have white vertices and bring theirs in
// colDiffuse.
const char* const kDefaultFs = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
out vec4 finalColor;
void main() {
    finalColor = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
}
)";

// Indices into Shader::locs.
enum { kLocMvp, kLocDiffuse, kLocTexture0, kLocCount };

// Pending vertices share one program, texture, tint and surface. Whatever changes one of these, or
// alters a GL object they use, has to call batch_flush first, or they would be drawn with the new
// state.
struct Renderer {
    bool up = false;
    GLuint vao = 0, vbo = 0;
    // Owns its locs array, which render_shutdown frees.
    Shader default_shader{0, nullptr};
    // A plain copy that shares its locs array with the shader it was copied from.
    Shader shader{0, nullptr}; // current program
    GLuint white = 0;
    GLuint font = 0;
    Vertex vertices[kBatchVertices];
    int count = 0;
    GLuint texture = 0; // of the pending vertices
    Color tint{255, 255, 255, 255};
    float mvp[16] = {};
    // The screen size is in drawing units and the fb size in pixels; the two can differ on scaled
    // displays.
    int screen_w = 0, screen_h = 0, fb_w = 0, fb_h = 0;
    GLuint target = 0; // framebuffer being drawn into, 0 for the window
    int target_w = 0, target_h = 0;
};

Renderer g_r;

// Fills a column-major matrix, so elements 12 and 13 are the translation. With w 800, x 0, 400 and
// 800 become -1, 0 and 1; with h 600, y 0 and 600 become 1 and -1.
void ortho(int w, int h) {
    // x 0..w left to right, y 0..h top to bottom.
    float* m = g_r.mvp;
    for (int i = 0; i < 16; ++i) {
        m[i] = 0.0f;
    }
    // A zero size gives a zero scale instead of a division by zero.
    m[0] = w > 0 ? 2.0f / static_cast<float>(w) : 0.0f;
    m[5] = h > 0 ? -2.0f / static_cast<float>(h) : 0.0f;
    m[10] = -1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
}

// Points GL at the current target or the window and rebuilds the projection to match. Flush before
// calling it, since the pending vertices were meant for the old surface.
void use_surface() {
    if (g_r.target) {
        glBindFramebuffer(GL_FRAMEBUFFER, g_r.target);
        glViewport(0, 0, g_r.target_w, g_r.target_h);
        ortho(g_r.target_w, g_r.target_h);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The viewport is in pixels but the projection in screen units: with an 800 wide screen on
        // a 1600 wide framebuffer, x 400 lands on pixel 800.
        glViewport(0, 0, g_r.fb_w, g_r.fb_h);
        ortho(g_r.screen_w, g_r.screen_h);
    }
}

// Trims the end and turns inner line breaks into spaces, so a driver's log fits on one line of
// output.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Returns 0 on failure, with the shader object already deleted and `log` naming the stage.
GLuint compile(GLenum stage, const char* source, std::string* log) {
    GLuint id = glCreateShader(stage);
    glShaderSource(id, 1, &source, nullptr);
    glCompileShader(id);
    GLint ok = 0;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
        // The reported length counts the closing null, so the text is read back through c_str(),
        // which stops there.
        std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        glGetShaderInfoLog(id, length, nullptr, text.data());
        *log = (stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + one_line(text.c_str());
        glDeleteShader(id);
        return 0;
    }
    return id;
}

// A linked program with its built-in locations, or id 0 with `log` set.
Shader build(const char* vs, const char* fs, std::string* log) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, log);
    if (!v) {
        return {0, nullptr};
    }
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
    if (!f) {
        glDeleteShader(v);
        return {0, nullptr};
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Bindings take effect at link time, so they must come before glLinkProgram. The numbers match
    // the vertex layout in render_init, which lets one vertex array serve every program built
    // here.
    glBindAttribLocation(p, 0, "vertexPosition");
    glBindAttribLocation(p, 1, "vertexTexCoord");
    glBindAttribLocation(p, 2, "vertexColor");
    glLinkProgram(p);
    // The linked program keeps its own code, so both stages can go whether or not linking worked.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &length);
        std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        glGetProgramInfoLog(p, length, nullptr, text.data());
        *log = "link: " + one_line(text.c_str());
        glDeleteProgram(p);
        return {0, nullptr};
    }
    // Owned by the program and freed with it in UnloadShader or render_shutdown. Copies of a
    // Shader share this array, so unload only one of them. An entry is -1 when the program does
    // not use that uniform.
    int* locs = new int[kLocCount];
    locs[kLocMvp] = glGetUniformLocation(p, "mvp");
    locs[kLocDiffuse] = glGetUniformLocation(p, "colDiffuse");
    locs[kLocTexture0] = glGetUniformLocation(p, "texture0");
    return {p, locs};
}

// Creates a repeating, unfiltered texture and leaves nothing bound. Null `pixels` reserves storage
// without filling it, as LoadRenderTexture needs.
GLuint make_texture(int w, int h, GLenum internal, GLenum format, const void* pixels) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (format == GL_RED) {
        // Without this a one-channel texture would read as shades of red; the swizzle repeats the
        // value in red, green and blue with full alpha.
        const GLint swizzle[] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    } else if (format == GL_RG) {
        // The second channel becomes alpha: the bytes 200, 128 read as 200, 200, 200, 128.
        const GLint swizzle[] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// Leaves both outputs alone when it returns false, so callers must stop there.
bool gl_format(int format, GLenum* internal, GLenum* layout) {
    switch (format) {
    case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
        *internal = GL_R8;
        *layout = GL_RED;
        return true;
    case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
        *internal = GL_RG8;
        *layout = GL_RG;
        return true;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
        *internal = GL_RGB8;
        *layout = GL_RGB;
        return true;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
        *internal = GL_RGBA8;
        *layout = GL_RGBA;
        return true;
    default:
        return false;
    }
}

bool same(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

unsigned int build_font_texture(); // text.cpp

// Needs a current GL context. It sets no viewport or projection, so render_set_screen has to
// follow. `up` is set last, and until then the drawing functions do nothing.
bool render_init(std::string* error) {
    g_r.count = 0;
    g_r.target = 0;
    std::string log;
    g_r.default_shader = build(kDefaultVs, kDefaultFs, &log);
    if (!g_r.default_shader.id) {
        *error = "default shader: " + log;
        return false;
    }
    g_r.shader = g_r.default_shader;
    glGenVertexArrays(1, &g_r.vao);
    glBindVertexArray(g_r.vao);
    glGenBuffers(1, &g_r.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g_r.vbo);
    // Reserves room for a full batch once; batch_flush then only overwrites the front of it.
    glBufferData(GL_ARRAY_BUFFER, sizeof g_r.vertices, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
    // Rows arrive tightly packed. Under GL's default alignment of 4, a row of three RGB pixels, 9
    // bytes, would be read as 12 and skew the picture. Set before the first texture is made.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const unsigned char white[4] = {255, 255, 255, 255};
    g_r.white = make_texture(1, 1, GL_RGBA8, GL_RGBA, white);
    g_r.font = build_font_texture();
    // With no depth test, later drawing covers earlier drawing, so call order is the stacking
    // order. With culling off, the winding of the triangles does not matter.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g_r.up = true;
    return true;
}

// Call while the GL context is still current. Textures, targets and shaders loaded by callers are
// not freed here, and their unload functions do nothing once `up` is false, so unload them first.
void render_shutdown() {
    if (!g_r.up) {
        return;
    }
    // Vertices still pending are dropped, not drawn.
    g_r.count = 0;
    glDeleteTextures(1, &g_r.white);
    glDeleteTextures(1, &g_r.font);
    glDeleteBuffers(1, &g_r.vbo);
    glDeleteVertexArrays(1, &g_r.vao);
    glDeleteProgram(g_r.default_shader.id);
    delete[] g_r.default_shader.locs;
    // The current shader is cleared too, because it may share the locs array just freed.
    g_r.default_shader = g_r.shader = {0, nullptr};
    g_r.white = g_r.font = g_r.vbo = g_r.vao = 0;
    g_r.target = 0;
    g_r.up = false;
}

// While a target is active the sizes are only stored; EndTextureMode applies them when it returns
// to the window.
void render_set_screen(int width, int height, int fb_width, int fb_height) {
    g_r.screen_w = width;
    g_r.screen_h = height;
    g_r.fb_w = fb_width;
    g_r.fb_h = fb_height;
    if (g_r.up && !g_r.target) {
        batch_flush();
        use_surface();
    }
}

unsigned int font_texture() {
    return g_r.font;
}

// Draws the pending vertices with the current program, texture and tint, then empties the batch.
// It sets up everything it needs on each call, because texture functions leave other bindings
// behind.
void batch_flush() {
    if (!g_r.up || g_r.count == 0) {
        return;
    }
    // Not null here: render_init installs a built shader and BeginShaderMode accepts only valid
    // ones.
    const int* locs = g_r.shader.locs;
    glUseProgram(g_r.shader.id);
    if (locs[kLocMvp] >= 0) {
        glUniformMatrix4fv(locs[kLocMvp], 1, GL_FALSE, g_r.mvp);
    }
    if (locs[kLocDiffuse] >= 0) {
        const Color c = g_r.tint;
        glUniform4f(locs[kLocDiffuse], c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    if (locs[kLocTexture0] >= 0) {
        glUniform1i(locs[kLocTexture0], 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g_r.texture);
    glBindVertexArray(g_r.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g_r.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(g_r.count * sizeof(Vertex)),
                    g_r.vertices);
    glDrawArrays(GL_TRIANGLES, 0, g_r.count);
    g_r.count = 0;
}

// Reserves `count` vertices and returns where to write them, or null when the renderer is down or
// the count cannot fit. The vertices count as pending at once, so the caller must fill them all
// before any other call that can flush.
Vertex* batch_triangles(unsigned int texture, Color tint, int count) {
    if (!g_r.up || count <= 0 || count > kBatchVertices) {
        return nullptr;
    }
    // A reservation is not split across batches: with 24573 vertices pending, six more would make
    // 24579, so the batch is drawn first and the six start at the front.
    if (g_r.count > 0 &&
        (g_r.texture != texture || !same(g_r.tint, tint) || g_r.count + count > kBatchVertices)) {
        // Must run before the new texture and tint are stored, since the pending vertices still
        // need the old ones.
        batch_flush();
    }
    g_r.texture = texture;
    g_r.tint = tint;
    Vertex* v = g_r.vertices + g_r.count;
    g_r.count += count;
    return v;
}

// White texture and white tint leave the colour to the vertices, so shapes of different colours
// can share a batch.
Vertex* batch_shape(int count) {
    return batch_triangles(g_r.white, Color{255, 255, 255, 255}, count);
}

} // namespace detail

using namespace detail;

// Each cast keeps the low eight bits: 0xFF8000C0 gives red 255, green 128, blue 0, alpha 192.
Color GetColor(unsigned int hex) {
    note_call();
    return Color{static_cast<unsigned char>(hex >> 24), static_cast<unsigned char>(hex >> 16),
                 static_cast<unsigned char>(hex >> 8), static_cast<unsigned char>(hex)};
}

void ClearBackground(Color c) {
    note_call();
    if (!g_r.up) {
        return;
    }
    // Anything drawn earlier must reach the surface before the clear, or it would show up on top
    // of it.
    batch_flush();
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Texture2D LoadTextureFromImage(Image image) {
    note_call();
    GLenum internal = 0, layout = 0;
    if (!g_r.up || image.width <= 0 || image.height <= 0 ||
        !gl_format(image.format, &internal, &layout)) {
        return Texture2D{0, 0, 0, 0, 0};
    }
    batch_flush();
    GLuint id = make_texture(image.width, image.height, internal, layout, image.data);
    return Texture2D{id, image.width, image.height, 1, image.format};
}

void UnloadTexture(Texture2D texture) {
    note_call();
    if (!g_r.up || texture.id == 0) {
        return;
    }
    // Pending vertices may still refer to this texture, so they are drawn before it goes.
    batch_flush();
    glDeleteTextures(1, &texture.id);
}

void UpdateTexture(Texture2D texture, const void* pixels) {
    note_call();
    GLenum internal = 0, layout = 0;
    if (!g_r.up || texture.id == 0 || !pixels || !gl_format(texture.format, &internal, &layout)) {
        return;
    }
    // Vertices queued before the update are drawn with the old pixels.
    batch_flush();
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, layout, GL_UNSIGNED_BYTE,
                    pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SetTextureFilter(Texture2D texture, int filter) {
    note_call();
    if (!g_r.up || texture.id == 0) {
        return;
    }
    batch_flush();
    // Any filter other than point becomes plain linear, as no mipmaps are made.
    const GLint mode = filter == TEXTURE_FILTER_POINT ? GL_NEAREST : GL_LINEAR;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
    glBindTexture(GL_TEXTURE_2D, 0);
}

RenderTexture2D LoadRenderTexture(int width, int height) {
    note_call();
    RenderTexture2D rt{0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    if (!g_r.up || width <= 0 || height <= 0) {
        return rt;
    }
    batch_flush();
    GLuint color = make_texture(width, height, GL_RGBA8, GL_RGBA, nullptr);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Rebinds the surface in use, not simply the window, so a target can be created between
    // BeginTextureMode and EndTextureMode.
    glBindFramebuffer(GL_FRAMEBUFFER, g_r.target);
    if (!complete) {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &color);
        return rt;
    }
    rt.id = fbo;
    rt.texture = Texture2D{color, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    // This id names a renderbuffer, not a texture, so it cannot be drawn; UnloadRenderTexture
    // deletes it as such.
    rt.depth = Texture2D{depth, width, height, 1, 0};
    return rt;
}

void UnloadRenderTexture(RenderTexture2D target) {
    note_call();
    if (!g_r.up || target.id == 0) {
        return;
    }
    batch_flush();
    // When the active target is unloaded, drawing returns to the window before the framebuffer is
    // deleted.
    if (g_r.target == target.id) {
        g_r.target = 0;
        use_surface();
    }
    glDeleteFramebuffers(1, &target.id);
    glDeleteRenderbuffers(1, &target.depth.id);
    glDeleteTextures(1, &target.texture.id);
}

void BeginTextureMode(RenderTexture2D target) {
    note_call();
    if (!g_r.up || target.id == 0) {
        return;
    }
    batch_flush();
    g_r.target = target.id;
    g_r.target_w = target.texture.width;
    g_r.target_h = target.texture.height;
    use_surface();
}

void EndTextureMode() {
    note_call();
    if (!g_r.up) {
        return;
    }
    batch_flush();
    g_r.target = 0;
    use_surface();
}

void DrawTexturePro(Texture2D texture, Rectangle src, Rectangle dest, Vector2 origin,
                    float rotation, Color tint) {
    note_call();
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) {
        return;
    }
    const float tw = static_cast<float>(texture.width), th = static_cast<float>(texture.height);
    float u0 = src.x / tw, u1 = (src.x + src.width) / tw;
    float v0 = src.y / th, v1 = (src.y + src.height) / th;
    // A negative size swaps the edges: in a texture 64 wide, x 16 and width -32 give u 0.75 to
    // 0.25, the same texels mirrored.
    if (src.width < 0) {
        u0 = (src.x - src.width) / tw;
        u1 = src.x / tw;
    }
    // Render targets need this flip: y 0 is drawn to their last texture row, so a negative source
    // height shows them upright.
    if (src.height < 0) {
        v0 = (src.y - src.height) / th;
        v1 = src.y / th;
    }
    // Corners relative to the pivot, then rotated about it.
    const float left = -origin.x, top = -origin.y;
    const float right = left + dest.width, bottom = top + dest.height;
    const float rad = rotation * 3.14159265358979f / 180.0f;
    const float c = rotation == 0.0f ? 1.0f : std::cos(rad);
    const float s = rotation == 0.0f ? 0.0f : std::sin(rad);
    // Rotates a corner about the pivot and moves it to dest.x, dest.y. As y points down, positive
    // angles turn clockwise: at 90 degrees the corner 10, 0 goes to 0, 10.
    auto at = [&](float x, float y, float u, float v) {
        return Vertex{
            dest.x + x * c - y * s, dest.y + x * s + y * c, 0.0f, u, v, 255, 255, 255, 255};
    };
    // Also covers a renderer that is down, in which case the result is null.
    Vertex* out = batch_triangles(texture.id, tint, 6);
    if (!out) {
        return;
    }
    const Vertex tl = at(left, top, u0, v0), tr = at(right, top, u1, v0);
    const Vertex bl = at(left, bottom, u0, v1), br = at(right, bottom, u1, v1);
    out[0] = tl;
    out[1] = bl;
    out[2] = br;
    out[3] = tl;
    out[4] = br;
    out[5] = tr;
}

Shader LoadShaderFromMemory(const char* vs, const char* fs) {
    note_call();
    if (!g_r.up) {
        return {0, nullptr};
    }
    batch_flush();
    std::string log;
    // A null stage falls back to the default one, so a caller can supply just a fragment shader.
    Shader shader = build(vs ? vs : kDefaultVs, fs ? fs : kDefaultFs, &log);
    if (!shader.id) {
        std::fprintf(stderr, "hostlib: shader failed: %s\n", log.c_str());
    }
    return shader;
}

void UnloadShader(Shader shader) {
    note_call();
    // The default program belongs to render_shutdown and is not unloaded here.
    if (!g_r.up || shader.id == 0 || shader.id == g_r.default_shader.id) {
        return;
    }
    batch_flush();
    // batch_flush reads the current shader's locs, so the default takes over before that array is
    // freed.
    if (g_r.shader.id == shader.id) {
        g_r.shader = g_r.default_shader;
    }
    glDeleteProgram(shader.id);
    delete[] shader.locs;
}

bool IsShaderValid(Shader shader) {
    note_call();
    return shader.id != 0 && shader.locs != nullptr;
}

int GetShaderLocation(Shader shader, const char* name) {
    note_call();
    if (!g_r.up || shader.id == 0 || !name) {
        return -1;
    }
    return glGetUniformLocation(shader.id, name);
}

void SetShaderValue(Shader shader, int location, const void* value, int type) {
    note_call();
    if (!g_r.up || shader.id == 0 || location < 0 || !value) {
        return;
    }
    // Pending vertices belong to the current program, so changing another program's uniform needs
    // no flush.
    if (shader.id == g_r.shader.id) {
        batch_flush(); // pending vertices keep the value they were drawn with
    }
    glUseProgram(shader.id);
    // Three views of the same memory; the type picks the one that is read.
    const auto* f = static_cast<const GLfloat*>(value);
    const auto* i = static_cast<const GLint*>(value);
    const auto* u = static_cast<const GLuint*>(value);
    switch (type) {
    case SHADER_UNIFORM_FLOAT:
        glUniform1fv(location, 1, f);
        break;
    case SHADER_UNIFORM_VEC2:
        glUniform2fv(location, 1, f);
        break;
    case SHADER_UNIFORM_VEC3:
        glUniform3fv(location, 1, f);
        break;
    case SHADER_UNIFORM_VEC4:
        glUniform4fv(location, 1, f);
        break;
    case SHADER_UNIFORM_INT:
        glUniform1iv(location, 1, i);
        break;
    case SHADER_UNIFORM_IVEC2:
        glUniform2iv(location, 1, i);
        break;
    case SHADER_UNIFORM_IVEC3:
        glUniform3iv(location, 1, i);
        break;
    case SHADER_UNIFORM_IVEC4:
        glUniform4iv(location, 1, i);
        break;
    case SHADER_UNIFORM_UINT:
        glUniform1uiv(location, 1, u);
        break;
    case SHADER_UNIFORM_UIVEC2:
        glUniform2uiv(location, 1, u);
        break;
    case SHADER_UNIFORM_UIVEC3:
        glUniform3uiv(location, 1, u);
        break;
    case SHADER_UNIFORM_UIVEC4:
        glUniform4uiv(location, 1, u);
        break;
    // The value is a texture unit number, not a texture id; batch_flush binds a texture to unit 0
    // only.
    case SHADER_UNIFORM_SAMPLER2D:
        glUniform1iv(location, 1, i);
        break;
    default:
        break;
    }
    // glUniform calls act on the program in use, so it was switched above and is put back here.
    glUseProgram(g_r.shader.id);
}

void BeginShaderMode(Shader shader) {
    note_call();
    // A shader that failed to load is ignored, so drawing goes on with the current program.
    if (!g_r.up || !IsShaderValid(shader)) {
        return;
    }
    if (shader.id != g_r.shader.id) {
        batch_flush();
        g_r.shader = shader;
    }
}

void EndShaderMode() {
    note_call();
    if (!g_r.up) {
        return;
    }
    batch_flush();
    // Returns to the default program, not to one that was active before BeginShaderMode.
    g_r.shader = g_r.default_shader;
}

} // namespace hostlib

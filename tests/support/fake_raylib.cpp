/*
 * Records library calls as text and answers them from test scripts or from a small model of the
 * window, shaders and audio device. Each table method first calls log, which appends a FakeCall;
 * those given pixels, samples or uniform values then copy the bytes into that entry, and those
 * with a result end in answer. answer finds the script by the name in the newest entry, so log has
 * to come first. Model state such as the window size, the ready flags and the id counter changes
 * even when the answer is scripted.
 */
#include "support/fake_raylib.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace halvane::test {
namespace {

std::string num(int v) {
    return std::to_string(v);
}
std::string num(unsigned v) {
    return std::to_string(v);
}
std::string num(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
// The quotes keep a string holding the word null apart from a null pointer, which is logged bare.
std::string str(const char* s) {
    if (s == nullptr) {
        return "null";
    }
    std::string out(1, '"');
    out.append(s).push_back('"');
    return out;
}
// Addresses differ from run to run, so the log says only whether the pointer was set. What it
// pointed at goes into FakeCall::bytes.
std::string ptr(const void* p) {
    return p ? "data" : "null";
}
std::string fn(AudioCallback cb) {
    return cb ? "callback" : "null";
}
std::string text(Color c) {
    return "Color{" + num(unsigned{c.r}) + ", " + num(unsigned{c.g}) + ", " + num(unsigned{c.b}) +
           ", " + num(unsigned{c.a}) + "}";
}
std::string text(Vector2 v) {
    return "Vector2{" + num(v.x) + ", " + num(v.y) + "}";
}
std::string text(Rectangle r) {
    return "Rectangle{" + num(r.x) + ", " + num(r.y) + ", " + num(r.width) + ", " + num(r.height) +
           "}";
}
std::string text(Texture2D t) {
    return "Texture2D{" + num(t.id) + ", " + num(t.width) + ", " + num(t.height) + ", " +
           num(t.mipmaps) + ", " + num(t.format) + "}";
}
std::string text(RenderTexture2D t) {
    return "RenderTexture2D{" + num(t.id) + ", " + text(t.texture) + "}";
}
std::string text(Image i) {
    return "Image{" + ptr(i.data) + ", " + num(i.width) + ", " + num(i.height) + ", " +
           num(i.mipmaps) + ", " + num(i.format) + "}";
}
// Only the id is shown; the locs pointer is left out because its address is not repeatable.
std::string text(Shader s) {
    return "Shader{" + num(s.id) + "}";
}
// A null buffer marks a stream that was not loaded, and its format fields are then dropped from
// the text. For a loaded one the buffer address is left out.
std::string text(AudioStream s) {
    if (s.buffer == nullptr) {
        return "AudioStream{null}";
    }
    return "AudioStream{" + num(s.sampleRate) + ", " + num(s.sampleSize) + ", " + num(s.channels) +
           "}";
}

std::size_t bytes_per_pixel(int format) {
    switch (format) {
    case hostlib::PIXELFORMAT_UNCOMPRESSED_GRAYSCALE:
        return 1;
    case hostlib::PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
        return 2;
    case hostlib::PIXELFORMAT_UNCOMPRESSED_R8G8B8:
        return 3;
    case hostlib::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
        return 4;
    // Zero for a format not listed makes pixel_bytes zero too, so the call is logged without any
    // bytes.
    default:
        return 0;
    }
}

std::size_t pixel_bytes(int width, int height, int format) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Both sides are widened before multiplying so that large sizes do not overflow int. A 240 by
    // 160 R8G8B8A8 image gives 240 * 160 * 4 = 153600.
    return std::size_t(width) * std::size_t(height) * bytes_per_pixel(format);
}

// Each range runs from one to four components of 4 bytes, and the subtraction relies on the enum
// values being consecutive: VEC3 is two above FLOAT, so (2 + 1) * 4 = 12. An unlisted type gives 0
// and nothing is copied.
std::size_t uniform_bytes(int type) {
    if (type >= hostlib::SHADER_UNIFORM_FLOAT && type <= hostlib::SHADER_UNIFORM_VEC4) {
        return std::size_t(type - hostlib::SHADER_UNIFORM_FLOAT + 1) * 4;
    }
    if (type >= hostlib::SHADER_UNIFORM_INT && type <= hostlib::SHADER_UNIFORM_IVEC4) {
        return std::size_t(type - hostlib::SHADER_UNIFORM_INT + 1) * 4;
    }
    if (type >= hostlib::SHADER_UNIFORM_UINT && type <= hostlib::SHADER_UNIFORM_UIVEC4) {
        return std::size_t(type - hostlib::SHADER_UNIFORM_UINT + 1) * 4;
    }
    return type == hostlib::SHADER_UNIFORM_SAMPLER2D ? 4 : 0;
}

// Copies at call time, so the test can still read the data after the caller has reused or freed
// its buffer. The buffer must hold at least size bytes; a null pointer or a zero size leaves bytes
// empty.
void copy_bytes(FakeCall& call, const void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        const auto* p = static_cast<const unsigned char*>(data);
        call.bytes.assign(p, p + size);
    }
}

// Numbers convert between arithmetic types, so set_answer("GetMouseX", 3) and
// set_answer("GetGamepadAxisMovement", 0.5) both work.
template <class T> bool convert(const std::any& a, T& out) {
    // any_cast matches the exact stored type, so each accepted number type is tried in turn. A
    // type outside this list, such as short, is refused even though it would convert. A double of
    // 0.5 scripted for an int result is cut to 0.
    if constexpr (std::is_arithmetic_v<T>) {
        if (auto* v = std::any_cast<bool>(&a))
            return out = T(*v), true;
        if (auto* v = std::any_cast<int>(&a))
            return out = T(*v), true;
        if (auto* v = std::any_cast<unsigned>(&a))
            return out = T(*v), true;
        if (auto* v = std::any_cast<long>(&a))
            return out = T(*v), true;
        if (auto* v = std::any_cast<float>(&a))
            return out = T(*v), true;
        if (auto* v = std::any_cast<double>(&a))
            return out = T(*v), true;
        return false;
    } else {
        // Structs such as Vector2 or Color must be scripted with exactly the result type.
        if (auto* v = std::any_cast<T>(&a))
            return out = *v, true;
        return false;
    }
}

} // namespace

std::string FakeCall::text() const {
    std::string out = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            out.append(", ");
        }
        out.append(args[i]);
    }
    return out + ")";
}

double FakeCall::number(std::size_t i) const {
    // The empty check is needed because strtod consumes nothing from "" and stops at its
    // terminator, which would pass the test below as 0.
    if (i >= args.size() || args[i].empty()) {
        return NAN;
    }
    char* end = nullptr;
    const double v = std::strtod(args[i].c_str(), &end);
    // The whole argument has to be a number: "240" gives 240, while "data" or a quoted string
    // stops strtod early and gives NaN.
    return *end == '\0' ? v : NAN;
}

// Every shader handed out shares this table of 32 unset locations. The vector is not resized
// afterwards, so the pointer in a Shader stays valid as long as the fake lives.
FakeRaylibApi::FakeRaylibApi() : shader_locs_(32, -1) {}

// Returns copies, which outlive clear_log and later calls, unlike references into calls().
std::vector<FakeCall> FakeRaylibApi::calls_named(std::string_view name) const {
    std::vector<FakeCall> out;
    for (const FakeCall& c : calls_) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

std::size_t FakeRaylibApi::count(std::string_view name) const {
    std::size_t n = 0;
    for (const FakeCall& c : calls_) {
        n += c.name == name;
    }
    return n;
}

std::vector<std::string> FakeRaylibApi::names() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const FakeCall& c : calls_) {
        out.push_back(c.name);
    }
    return out;
}

FakeCall FakeRaylibApi::last(std::string_view name) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->name == name) {
            return *it;
        }
    }
    // ADD_FAILURE does not stop the test, so the caller goes on with an empty call whose number(i)
    // is NaN for every i.
    ADD_FAILURE() << "no call of " << name;
    return {};
}

// Finds or creates the script of op. The map compares string_view directly, so a std::string is
// built only for a new entry. Names are matched exactly: a misspelled op creates an entry that no
// call looks up.
FakeRaylibApi::Script& FakeRaylibApi::script(std::string_view op) {
    auto it = scripts_.find(op);
    if (it == scripts_.end()) {
        it = scripts_.emplace(std::string(op), Script{}).first;
    }
    return it->second;
}

// The reference points into the calls_ vector and may dangle after the next log, so callers fill
// in bytes straight away.
FakeCall& FakeRaylibApi::log(const char* name, std::vector<std::string> args) {
    calls_.push_back(FakeCall{name, std::move(args), {}});
    return calls_.back();
}

// T comes from the fallback, so the fallback's type decides what a script may supply. The argument
// is evaluated before the call, so an id taken in it is used up even when a script replaces the
// result. A responder gets a reference into calls_ and must therefore not call back into this
// fake, since another log could move the entries.
template <class T> T FakeRaylibApi::answer(T fallback) {
    const FakeCall& call = calls_.back();
    auto it = scripts_.find(call.name);
    if (it == scripts_.end()) {
        return fallback;
    }
    Script& s = it->second;
    std::any value;
    // A queued answer is removed as it is used, even if its type turns out wrong. With 1 and 2
    // queued and 9 fixed, four calls answer 1, 2, 9, 9. A responder, when set, hides the fixed
    // answer.
    if (!s.queue.empty()) {
        value = std::move(s.queue.front());
        s.queue.pop_front();
    } else if (s.responder) {
        value = s.responder(call);
    } else if (s.fixed.has_value()) {
        value = s.fixed;
    } else {
        return fallback;
    }
    // On a type mismatch out keeps the fallback, so the code under test still gets a usable value
    // while the test is marked failed. A responder returning an empty any ends up here too.
    T out = fallback;
    if (!convert(value, out)) {
        ADD_FAILURE() << "scripted answer of " << call.name << " has the wrong type ("
                      << value.type().name() << ")";
    }
    return out;
}

void FakeRaylibApi::InitWindow(int width, int height, const char* title) {
    log("InitWindow", {num(width), num(height), str(title)});
    window_ready_ = true;
    width_ = width;
    height_ = height;
}
void FakeRaylibApi::CloseWindow() {
    log("CloseWindow", {});
    window_ready_ = false;
}
bool FakeRaylibApi::IsWindowReady() {
    log("IsWindowReady", {});
    // Scripting this answer does not touch window_ready_, so the screen size below still follows
    // InitWindow and CloseWindow.
    return answer(window_ready_);
}
void FakeRaylibApi::SetConfigFlags(unsigned flags) {
    log("SetConfigFlags", {num(flags)});
}
void FakeRaylibApi::SetWindowTitle(const char* title) {
    log("SetWindowTitle", {str(title)});
}
// Changes the stored size even with no window open, but a later InitWindow overwrites it.
void FakeRaylibApi::SetWindowSize(int width, int height) {
    log("SetWindowSize", {num(width), num(height)});
    width_ = width;
    height_ = height;
}
void FakeRaylibApi::SetWindowState(unsigned flags) {
    log("SetWindowState", {num(flags)});
}
void FakeRaylibApi::ClearWindowState(unsigned flags) {
    log("ClearWindowState", {num(flags)});
}
void FakeRaylibApi::SetTargetFPS(int fps) {
    log("SetTargetFPS", {num(fps)});
}
bool FakeRaylibApi::WindowShouldClose() {
    log("WindowShouldClose", {});
    // False by default, so a loop that waits for the window to close needs a scripted true, for
    // example false, false, true queued to run two frames.
    return answer(false);
}
int FakeRaylibApi::GetScreenWidth() {
    log("GetScreenWidth", {});
    // The size is kept after CloseWindow but reported as 0 until the next InitWindow.
    return answer(window_ready_ ? width_ : 0);
}
int FakeRaylibApi::GetScreenHeight() {
    log("GetScreenHeight", {});
    return answer(window_ready_ ? height_ : 0);
}
int FakeRaylibApi::GetCurrentMonitor() {
    log("GetCurrentMonitor", {});
    return answer(0);
}
int FakeRaylibApi::GetMonitorRefreshRate(int monitor) {
    log("GetMonitorRefreshRate", {num(monitor)});
    return answer(60);
}
int FakeRaylibApi::GetMonitorCount() {
    log("GetMonitorCount", {});
    return answer(1);
}
Texture2D FakeRaylibApi::LoadTextureFromImage(Image image) {
    FakeCall& c = log("LoadTextureFromImage", {text(image)});
    copy_bytes(c, image.data, pixel_bytes(image.width, image.height, image.format));
    // A null image or a side of zero or less yields an all-zero texture and takes no id. Ids start
    // at 1, so 0 is free to mean a failed load.
    const bool ok = image.data != nullptr && image.width > 0 && image.height > 0;
    return answer(ok ? Texture2D{next_id_++, image.width, image.height, 1, image.format}
                     : Texture2D{});
}
void FakeRaylibApi::UnloadTexture(Texture2D texture) {
    log("UnloadTexture", {text(texture)});
}
void FakeRaylibApi::UpdateTexture(Texture2D texture, const void* pixels) {
    FakeCall& c = log("UpdateTexture", {text(texture), ptr(pixels)});
    // The size comes from the texture handle, so pixels must cover the whole texture, not just a
    // changed part.
    copy_bytes(c, pixels, pixel_bytes(texture.width, texture.height, texture.format));
}
void FakeRaylibApi::SetTextureFilter(Texture2D texture, int filter) {
    log("SetTextureFilter", {text(texture), num(filter)});
}
RenderTexture2D FakeRaylibApi::LoadRenderTexture(int width, int height) {
    log("LoadRenderTexture", {num(width), num(height)});
    RenderTexture2D target{};
    if (width > 0 && height > 0) {
        // The target and its colour texture take separate ids from the counter shared with
        // textures and shaders, so a first load gives target 1 and texture 2. A size of zero or
        // less leaves everything zero.
        target.id = next_id_++;
        target.texture =
            Texture2D{next_id_++, width, height, 1, hostlib::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    }
    return answer(target);
}
void FakeRaylibApi::UnloadRenderTexture(RenderTexture2D target) {
    log("UnloadRenderTexture", {text(target)});
}
void FakeRaylibApi::BeginTextureMode(RenderTexture2D target) {
    log("BeginTextureMode", {text(target)});
}
void FakeRaylibApi::EndTextureMode() {
    log("EndTextureMode", {});
}
void FakeRaylibApi::DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest,
                                   Vector2 origin, float rotation, Color tint) {
    log("DrawTexturePro",
        {text(texture), text(source), text(dest), text(origin), num(rotation), text(tint)});
}
void FakeRaylibApi::ClearBackground(Color color) {
    log("ClearBackground", {text(color)});
}
void FakeRaylibApi::BeginDrawing() {
    log("BeginDrawing", {});
}
void FakeRaylibApi::EndDrawing() {
    log("EndDrawing", {});
}
Color FakeRaylibApi::GetColor(unsigned hex) {
    log("GetColor", {num(hex)});
    // Red is the top byte and alpha the lowest; each cast keeps the low 8 bits of the shifted
    // value. 0x11223344 gives r 0x11, g 0x22, b 0x33, a 0x44.
    return answer(Color{static_cast<unsigned char>(hex >> 24),
                        static_cast<unsigned char>(hex >> 16), static_cast<unsigned char>(hex >> 8),
                        static_cast<unsigned char>(hex)});
}
// The parameter is called text_ because text would hide the helper that formats the colour.
void FakeRaylibApi::DrawText(const char* text_, int x, int y, int size, Color color) {
    log("DrawText", {str(text_), num(x), num(y), num(size), text(color)});
}
int FakeRaylibApi::MeasureText(const char* text_, int size) {
    log("MeasureText", {str(text_), num(size)});
    return answer(0);
}
Shader FakeRaylibApi::LoadShaderFromMemory(const char* vs, const char* fs) {
    log("LoadShaderFromMemory", {str(vs), str(fs)});
    // Loading succeeds whatever the sources are, null included; a test of a failed compile has to
    // script a Shader with id 0.
    return answer(Shader{next_id_++, shader_locs_.data()});
}
void FakeRaylibApi::UnloadShader(Shader shader) {
    log("UnloadShader", {text(shader)});
}
int FakeRaylibApi::GetShaderLocation(Shader shader, const char* name) {
    log("GetShaderLocation", {text(shader), str(name)});
    int location = -1;
    if (shader.id != 0 && name != nullptr) {
        auto it = shader_locations_.find(std::string_view(name));
        if (it == shader_locations_.end()) {
            // The size is read before the insertion, so new names get 0, 1, 2 and so on, and
            // asking again gives the same number. The map is keyed by name alone, so two shaders
            // share the location of a common uniform name.
            it = shader_locations_.emplace(name, int(shader_locations_.size())).first;
        }
        location = it->second;
    }
    return answer(location);
}
void FakeRaylibApi::SetShaderValue(Shader shader, int location, const void* value,
                                   int uniform_type) {
    FakeCall& c =
        log("SetShaderValue", {text(shader), num(location), ptr(value), num(uniform_type)});
    // Only one element's worth is copied, as given by the uniform type: 8 bytes for a VEC2.
    copy_bytes(c, value, uniform_bytes(uniform_type));
}
void FakeRaylibApi::BeginShaderMode(Shader shader) {
    log("BeginShaderMode", {text(shader)});
}
void FakeRaylibApi::EndShaderMode() {
    log("EndShaderMode", {});
}
bool FakeRaylibApi::IsShaderValid(Shader shader) {
    log("IsShaderValid", {text(shader)});
    return answer(shader.id != 0);
}
void FakeRaylibApi::InitAudioDevice() {
    log("InitAudioDevice", {});
    audio_ready_ = true;
}
void FakeRaylibApi::CloseAudioDevice() {
    log("CloseAudioDevice", {});
    audio_ready_ = false;
}
bool FakeRaylibApi::IsAudioDeviceReady() {
    log("IsAudioDeviceReady", {});
    return answer(audio_ready_);
}
AudioStream FakeRaylibApi::LoadAudioStream(unsigned rate, unsigned sample_bits, unsigned channels) {
    log("LoadAudioStream", {num(rate), num(sample_bits), num(channels)});
    // The new char serves only as a distinct, non-null address for the handle; it is never read as
    // an AudioStreamState. A deque keeps element addresses stable on push_back, so earlier streams
    // stay distinct and valid.
    stream_tokens_.push_back(0);
    auto* token = reinterpret_cast<hostlib::AudioStreamState*>(&stream_tokens_.back());
    return answer(AudioStream{token, rate, sample_bits, channels});
}
void FakeRaylibApi::UnloadAudioStream(AudioStream stream) {
    log("UnloadAudioStream", {text(stream)});
}
void FakeRaylibApi::UpdateAudioStream(AudioStream stream, const void* data, int frames) {
    FakeCall& c = log("UpdateAudioStream", {text(stream), ptr(data), num(frames)});
    // Without this check a negative count would turn into a huge size_t. Otherwise 800 frames of
    // 16-bit stereo copy 800 * 2 * 2 = 3200 bytes.
    if (frames > 0) {
        copy_bytes(c, data, std::size_t(frames) * stream.channels * (stream.sampleSize / 8));
    }
}
void FakeRaylibApi::PlayAudioStream(AudioStream stream) {
    log("PlayAudioStream", {text(stream)});
}
void FakeRaylibApi::StopAudioStream(AudioStream stream) {
    log("StopAudioStream", {text(stream)});
}
void FakeRaylibApi::SetAudioStreamCallback(AudioStream stream, AudioCallback callback) {
    log("SetAudioStreamCallback", {text(stream), fn(callback)});
    // One slot serves all streams, so the latest call wins and a null callback clears it.
    audio_callback_ = callback;
}
void FakeRaylibApi::SetAudioStreamBufferSizeDefault(int frames) {
    log("SetAudioStreamBufferSizeDefault", {num(frames)});
}
bool FakeRaylibApi::IsAudioStreamValid(AudioStream stream) {
    log("IsAudioStreamValid", {text(stream)});
    // Looks at the handle only, so a stream still counts as valid after UnloadAudioStream.
    return answer(stream.buffer != nullptr);
}
bool FakeRaylibApi::IsKeyDown(int key) {
    log("IsKeyDown", {num(key)});
    // Input is idle by default. A responder can choose by key, since number(0) of the logged call
    // is the key code.
    return answer(false);
}
bool FakeRaylibApi::IsKeyPressed(int key) {
    log("IsKeyPressed", {num(key)});
    return answer(false);
}
int FakeRaylibApi::GetKeyPressed() {
    log("GetKeyPressed", {});
    return answer(0);
}
bool FakeRaylibApi::IsMouseButtonPressed(int button) {
    log("IsMouseButtonPressed", {num(button)});
    return answer(false);
}
bool FakeRaylibApi::IsMouseButtonDown(int button) {
    log("IsMouseButtonDown", {num(button)});
    return answer(false);
}
int FakeRaylibApi::GetMouseX() {
    log("GetMouseX", {});
    return answer(0);
}
int FakeRaylibApi::GetMouseY() {
    log("GetMouseY", {});
    return answer(0);
}
Vector2 FakeRaylibApi::GetMouseDelta() {
    log("GetMouseDelta", {});
    return answer(Vector2{0, 0});
}
Vector2 FakeRaylibApi::GetTouchPosition(int index) {
    log("GetTouchPosition", {num(index)});
    return answer(Vector2{0, 0});
}
int FakeRaylibApi::GetTouchPointCount() {
    log("GetTouchPointCount", {});
    return answer(0);
}
int FakeRaylibApi::GetTouchPointId(int index) {
    log("GetTouchPointId", {num(index)});
    // No touch is modelled, so the default is -1 rather than 0, which could be a real id.
    return answer(-1);
}
bool FakeRaylibApi::IsGamepadAvailable(int pad) {
    log("IsGamepadAvailable", {num(pad)});
    return answer(false);
}
float FakeRaylibApi::GetGamepadAxisMovement(int pad, int axis) {
    log("GetGamepadAxisMovement", {num(pad), num(axis)});
    return answer(0.0f);
}
bool FakeRaylibApi::IsGamepadButtonDown(int pad, int button) {
    log("IsGamepadButtonDown", {num(pad), num(button)});
    return answer(false);
}
void FakeRaylibApi::SetGamepadVibration(int pad, float left, float right, float seconds) {
    log("SetGamepadVibration", {num(pad), num(left), num(right), num(seconds)});
}
// The shape calls from here on only leave log entries. Nested structs stay one argument each, so
// number(i) works on plain values such as thick, at index 2 here, but gives NaN for a point or
// colour.
void FakeRaylibApi::DrawLineEx(Vector2 start, Vector2 end, float thick, Color color) {
    log("DrawLineEx", {text(start), text(end), num(thick), text(color)});
}
void FakeRaylibApi::DrawRing(Vector2 centre, float inner, float outer, float start_deg,
                             float end_deg, int segments, Color color) {
    log("DrawRing", {text(centre), num(inner), num(outer), num(start_deg), num(end_deg),
                     num(segments), text(color)});
}
void FakeRaylibApi::DrawCircleV(Vector2 centre, float radius, Color color) {
    log("DrawCircleV", {text(centre), num(radius), text(color)});
}
void FakeRaylibApi::DrawRectangleRec(Rectangle rec, Color color) {
    log("DrawRectangleRec", {text(rec), text(color)});
}
void FakeRaylibApi::DrawRectangleRounded(Rectangle rec, float roundness, int segments,
                                         Color color) {
    log("DrawRectangleRounded", {text(rec), num(roundness), num(segments), text(color)});
}
void FakeRaylibApi::DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments,
                                              Color color) {
    log("DrawRectangleRoundedLines", {text(rec), num(roundness), num(segments), text(color)});
}
void FakeRaylibApi::DrawRectangleLinesEx(Rectangle rec, float thick, Color color) {
    log("DrawRectangleLinesEx", {text(rec), num(thick), text(color)});
}

} // namespace halvane::test

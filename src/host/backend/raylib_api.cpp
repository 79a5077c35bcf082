/*
 * Forwards window, drawing, shader, audio and input calls one for one to the host library's free
 * functions, and does the same for its seconds clock. The two classes hold no data, so whatever a
 * call changes lives in the library, and keeping the calls in a valid order is up to the caller.
 * RaylibBackend reaches them through RaylibApi and Clock pointers, which the two functions at the
 * end supply as process-wide objects. Arguments and results pass through unchecked, so failure has
 * to be read from a result or from the readiness and validity queries.
 */
#include "host/backend/raylib_api.hpp"

#include "host/hostlib/hostlib.hpp"

namespace halvane {
namespace {

// Other code sees this class just as a RaylibApi pointer, which is what lets a fake table take its
// place. Each method overrides one of the interface, so a new call has to be added there too.
class RealRaylibApi final : public RaylibApi {
public:
    // Returns nothing, so RaylibBackend::open asks IsWindowReady afterwards whether a window
    // exists. SetConfigFlags has to run first for its flags to apply at creation.
    void InitWindow(int width, int height, const char* title) override {
        hostlib::InitWindow(width, height, title);
    }
    void CloseWindow() override { hostlib::CloseWindow(); }
    bool IsWindowReady() override { return hostlib::IsWindowReady(); }
    void SetConfigFlags(unsigned flags) override { hostlib::SetConfigFlags(flags); }
    void SetWindowTitle(const char* title) override { hostlib::SetWindowTitle(title); }
    void SetWindowSize(int width, int height) override { hostlib::SetWindowSize(width, height); }
    // Takes a bit mask, as ClearWindowState does; set_fullscreen_mode passes the same bit here to
    // enter fullscreen and there to leave it.
    void SetWindowState(unsigned flags) override { hostlib::SetWindowState(flags); }
    void ClearWindowState(unsigned flags) override { hostlib::ClearWindowState(flags); }
    void SetTargetFPS(int fps) override { hostlib::SetTargetFPS(fps); }
    bool WindowShouldClose() override { return hostlib::WindowShouldClose(); }
    int GetScreenWidth() override { return hostlib::GetScreenWidth(); }
    int GetScreenHeight() override { return hostlib::GetScreenHeight(); }
    int GetCurrentMonitor() override { return hostlib::GetCurrentMonitor(); }
    // The rate is passed on as reported. The backend accepts 1 to 1000 Hz and disregards anything
    // else.
    int GetMonitorRefreshRate(int monitor) override {
        return hostlib::GetMonitorRefreshRate(monitor);
    }
    int GetMonitorCount() override { return hostlib::GetMonitorCount(); }
    // The Image is passed by value but carries a raw pixel pointer, so the caller's buffer must
    // stay alive during the upload. A result with id 0 means failure, which is how open and
    // set_surface_size test it.
    Texture2D LoadTextureFromImage(Image image) override {
        return hostlib::LoadTextureFromImage(image);
    }
    void UnloadTexture(Texture2D texture) override { hostlib::UnloadTexture(texture); }
    // No size travels with the pointer, so the buffer must hold a whole picture in the texture's
    // own size and format. A 240x160 texture at 3 bytes a pixel needs 115200 bytes.
    void UpdateTexture(Texture2D texture, const void* pixels) override {
        hostlib::UpdateTexture(texture, pixels);
    }
    void SetTextureFilter(Texture2D texture, int filter) override {
        hostlib::SetTextureFilter(texture, filter);
    }
    RenderTexture2D LoadRenderTexture(int width, int height) override {
        return hostlib::LoadRenderTexture(width, height);
    }
    void UnloadRenderTexture(RenderTexture2D target) override {
        hostlib::UnloadRenderTexture(target);
    }
    void BeginTextureMode(RenderTexture2D target) override { hostlib::BeginTextureMode(target); }
    void EndTextureMode() override { hostlib::EndTextureMode(); }
    void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                        float rotation, Color tint) override {
        hostlib::DrawTexturePro(texture, source, dest, origin, rotation, tint);
    }
    void ClearBackground(Color color) override { hostlib::ClearBackground(color); }
    void BeginDrawing() override { hostlib::BeginDrawing(); }
    void EndDrawing() override { hostlib::EndDrawing(); }
    Color GetColor(unsigned hex) override { return hostlib::GetColor(hex); }
    void DrawText(const char* text, int x, int y, int size, Color color) override {
        hostlib::DrawText(text, x, y, size, color);
    }
    int MeasureText(const char* text, int size) override {
        return hostlib::MeasureText(text, size);
    }
    Shader LoadShaderFromMemory(const char* vs, const char* fs) override {
        return hostlib::LoadShaderFromMemory(vs, fs);
    }
    void UnloadShader(Shader shader) override { hostlib::UnloadShader(shader); }
    // A location belongs to the shader it was asked from, so it must be looked up again after a
    // reload.
    int GetShaderLocation(Shader shader, const char* name) override {
        return hostlib::GetShaderLocation(shader, name);
    }
    // The value is untyped: uniform_type decides how many bytes are read through the pointer, so
    // the two must agree.
    void SetShaderValue(Shader shader, int location, const void* value, int uniform_type) override {
        hostlib::SetShaderValue(shader, location, value, uniform_type);
    }
    void BeginShaderMode(Shader shader) override { hostlib::BeginShaderMode(shader); }
    void EndShaderMode() override { hostlib::EndShaderMode(); }
    bool IsShaderValid(Shader shader) override { return hostlib::IsShaderValid(shader); }
    void InitAudioDevice() override { hostlib::InitAudioDevice(); }
    void CloseAudioDevice() override { hostlib::CloseAudioDevice(); }
    bool IsAudioDeviceReady() override { return hostlib::IsAudioDeviceReady(); }
    AudioStream LoadAudioStream(unsigned rate, unsigned sample_bits, unsigned channels) override {
        return hostlib::LoadAudioStream(rate, sample_bits, channels);
    }
    void UnloadAudioStream(AudioStream stream) override { hostlib::UnloadAudioStream(stream); }
    // The length counts frames, not bytes. One frame of the backend's 32-bit mono stream is 4
    // bytes.
    void UpdateAudioStream(AudioStream stream, const void* data, int frames) override {
        hostlib::UpdateAudioStream(stream, data, frames);
    }
    void PlayAudioStream(AudioStream stream) override { hostlib::PlayAudioStream(stream); }
    void StopAudioStream(AudioStream stream) override { hostlib::StopAudioStream(stream); }
    // The callback is registered without a context pointer, which is why the backend publishes its
    // State through the global audio_owner.
    void SetAudioStreamCallback(AudioStream stream, AudioCallback callback) override {
        hostlib::SetAudioStreamCallback(stream, callback);
    }
    // Applies to streams loaded afterwards, so it has to precede LoadAudioStream.
    void SetAudioStreamBufferSizeDefault(int frames) override {
        hostlib::SetAudioStreamBufferSizeDefault(frames);
    }
    bool IsAudioStreamValid(AudioStream stream) override {
        return hostlib::IsAudioStreamValid(stream);
    }
    bool IsKeyDown(int key) override { return hostlib::IsKeyDown(key); }
    bool IsKeyPressed(int key) override { return hostlib::IsKeyPressed(key); }
    int GetKeyPressed() override { return hostlib::GetKeyPressed(); }
    bool IsMouseButtonPressed(int button) override { return hostlib::IsMouseButtonPressed(button); }
    bool IsMouseButtonDown(int button) override { return hostlib::IsMouseButtonDown(button); }
    int GetMouseX() override { return hostlib::GetMouseX(); }
    int GetMouseY() override { return hostlib::GetMouseY(); }
    Vector2 GetMouseDelta() override { return hostlib::GetMouseDelta(); }
    Vector2 GetTouchPosition(int index) override { return hostlib::GetTouchPosition(index); }
    int GetTouchPointCount() override { return hostlib::GetTouchPointCount(); }
    int GetTouchPointId(int index) override { return hostlib::GetTouchPointId(index); }
    bool IsGamepadAvailable(int pad) override { return hostlib::IsGamepadAvailable(pad); }
    float GetGamepadAxisMovement(int pad, int axis) override {
        return hostlib::GetGamepadAxisMovement(pad, axis);
    }
    bool IsGamepadButtonDown(int pad, int button) override {
        return hostlib::IsGamepadButtonDown(pad, button);
    }
    // The duration is in seconds, while Input::vibrate takes milliseconds: 250 ms has to arrive
    // here as 0.25.
    void SetGamepadVibration(int pad, float left, float right, float seconds) override {
        hostlib::SetGamepadVibration(pad, left, right, seconds);
    }
    void DrawLineEx(Vector2 start, Vector2 end, float thick, Color color) override {
        hostlib::DrawLineEx(start, end, thick, color);
    }
    void DrawRing(Vector2 centre, float inner, float outer, float start_deg, float end_deg,
                  int segments, Color color) override {
        hostlib::DrawRing(centre, inner, outer, start_deg, end_deg, segments, color);
    }
    void DrawCircleV(Vector2 centre, float radius, Color color) override {
        hostlib::DrawCircleV(centre, radius, color);
    }
    void DrawRectangleRec(Rectangle rec, Color color) override {
        hostlib::DrawRectangleRec(rec, color);
    }
    void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color) override {
        hostlib::DrawRectangleRounded(rec, roundness, segments, color);
    }
    void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments,
                                   Color color) override {
        hostlib::DrawRectangleRoundedLines(rec, roundness, segments, color);
    }
    void DrawRectangleLinesEx(Rectangle rec, float thick, Color color) override {
        hostlib::DrawRectangleLinesEx(rec, thick, color);
    }
};

// Reads floating-point seconds. The fps title is measured with this clock, while present_frame_at
// paces itself on the platform's nanosecond clock, so readings of the two must not be mixed.
class RealHostClock final : public Clock {
public:
    double now() override { return hostlib::GetTime(); }
};

} // namespace

// The function-local static is built on the first call, and the language guarantees that this
// happens once even if threads race to it. Callers borrow the pointer.
RaylibApi* default_raylib_api() {
    static RealRaylibApi api;
    return &api;
}

Clock* default_host_clock() {
    static RealHostClock clock;
    return &clock;
}

} // namespace halvane

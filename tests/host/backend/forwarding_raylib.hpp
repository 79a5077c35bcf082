// A window-library table that hands every call to another one, so a window
// test can step in at one operation (say, read the picture back before
// EndDrawing swaps it away) and leave the rest to the real library.
#pragma once

#include "host/backend/raylib_api.hpp"

namespace halvane::test {

// Every override passes its arguments unchanged to the same operation of another table and gives
// back that table's result, with no state beyond the reference to it. A test derives from it,
// overrides the one operation it wants to watch, does its work there and then calls the base
// version so the real call still happens. Since nothing is cached or reordered, the order of calls
// the library needs, such as Begin before End, remains the caller's task.
class ForwardingRaylibApi : public RaylibApi {
public:
    // Keeps a reference and takes no ownership, so the inner table must outlive this object.
    // `explicit` stops a table from turning into a forwarder unnoticed.
    explicit ForwardingRaylibApi(RaylibApi& inner) : inner_(inner) {}

    // The title is handed on as the same pointer, not copied, as are the other strings and buffers
    // in this class.
    void InitWindow(int width, int height, const char* title) override {
        inner_.InitWindow(width, height, title);
    }
    void CloseWindow() override { inner_.CloseWindow(); }
    // State queries ask the inner table each time, so they stay right even when something else
    // opens or closes the window through that table directly.
    bool IsWindowReady() override { return inner_.IsWindowReady(); }
    void SetConfigFlags(unsigned flags) override { inner_.SetConfigFlags(flags); }
    void SetWindowTitle(const char* title) override { inner_.SetWindowTitle(title); }
    void SetWindowSize(int width, int height) override { inner_.SetWindowSize(width, height); }
    void SetWindowState(unsigned flags) override { inner_.SetWindowState(flags); }
    void ClearWindowState(unsigned flags) override { inner_.ClearWindowState(flags); }
    void SetTargetFPS(int fps) override { inner_.SetTargetFPS(fps); }
    bool WindowShouldClose() override { return inner_.WindowShouldClose(); }
    int GetScreenWidth() override { return inner_.GetScreenWidth(); }
    int GetScreenHeight() override { return inner_.GetScreenHeight(); }
    int GetCurrentMonitor() override { return inner_.GetCurrentMonitor(); }
    int GetMonitorRefreshRate(int monitor) override {
        return inner_.GetMonitorRefreshRate(monitor);
    }
    int GetMonitorCount() override { return inner_.GetMonitorCount(); }
    // Image is passed by value, but that copies only the small struct; the pixels it points to are
    // still the caller's.
    Texture2D LoadTextureFromImage(Image image) override {
        return inner_.LoadTextureFromImage(image);
    }
    void UnloadTexture(Texture2D texture) override { inner_.UnloadTexture(texture); }
    // No size comes with the pointer: the buffer must match the texture's own size and format.
    void UpdateTexture(Texture2D texture, const void* pixels) override {
        inner_.UpdateTexture(texture, pixels);
    }
    void SetTextureFilter(Texture2D texture, int filter) override {
        inner_.SetTextureFilter(texture, filter);
    }
    // The handle comes from the inner table and is returned as it is, so a test can use its id in
    // direct GL calls and release it through either table.
    RenderTexture2D LoadRenderTexture(int width, int height) override {
        return inner_.LoadRenderTexture(width, height);
    }
    void UnloadRenderTexture(RenderTexture2D target) override {
        inner_.UnloadRenderTexture(target);
    }
    void BeginTextureMode(RenderTexture2D target) override { inner_.BeginTextureMode(target); }
    void EndTextureMode() override { inner_.EndTextureMode(); }
    void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                        float rotation, Color tint) override {
        inner_.DrawTexturePro(texture, source, dest, origin, rotation, tint);
    }
    void ClearBackground(Color color) override { inner_.ClearBackground(color); }
    void BeginDrawing() override { inner_.BeginDrawing(); }
    // The usual place to step in: raylib swaps the buffers here, so an override that reads the
    // picture must do so before it calls this version.
    void EndDrawing() override { inner_.EndDrawing(); }
    Color GetColor(unsigned hex) override { return inner_.GetColor(hex); }
    void DrawText(const char* text, int x, int y, int size, Color color) override {
        inner_.DrawText(text, x, y, size, color);
    }
    int MeasureText(const char* text, int size) override { return inner_.MeasureText(text, size); }
    // A null source is forwarded too; raylib takes it as a request for its default shader of that
    // stage.
    Shader LoadShaderFromMemory(const char* vs, const char* fs) override {
        return inner_.LoadShaderFromMemory(vs, fs);
    }
    void UnloadShader(Shader shader) override { inner_.UnloadShader(shader); }
    int GetShaderLocation(Shader shader, const char* name) override {
        return inner_.GetShaderLocation(shader, name);
    }
    // The value is untyped, and uniform_type alone tells the library how many bytes to read and as
    // what. A mismatch between the two cannot be noticed here.
    void SetShaderValue(Shader shader, int location, const void* value, int uniform_type) override {
        inner_.SetShaderValue(shader, location, value, uniform_type);
    }
    void BeginShaderMode(Shader shader) override { inner_.BeginShaderMode(shader); }
    void EndShaderMode() override { inner_.EndShaderMode(); }
    bool IsShaderValid(Shader shader) override { return inner_.IsShaderValid(shader); }
    void InitAudioDevice() override { inner_.InitAudioDevice(); }
    void CloseAudioDevice() override { inner_.CloseAudioDevice(); }
    bool IsAudioDeviceReady() override { return inner_.IsAudioDeviceReady(); }
    AudioStream LoadAudioStream(unsigned rate, unsigned sample_bits, unsigned channels) override {
        return inner_.LoadAudioStream(rate, sample_bits, channels);
    }
    void UnloadAudioStream(AudioStream stream) override { inner_.UnloadAudioStream(stream); }
    // The length counts frames, not samples or bytes, so a stereo buffer holds two samples for
    // each.
    void UpdateAudioStream(AudioStream stream, const void* data, int frames) override {
        inner_.UpdateAudioStream(stream, data, frames);
    }
    void PlayAudioStream(AudioStream stream) override { inner_.PlayAudioStream(stream); }
    void StopAudioStream(AudioStream stream) override { inner_.StopAudioStream(stream); }
    // The function goes straight to the inner table. Later calls to it come from the audio side
    // and do not pass through this class, so an override here sees only the registration.
    void SetAudioStreamCallback(AudioStream stream, AudioCallback callback) override {
        inner_.SetAudioStreamCallback(stream, callback);
    }
    void SetAudioStreamBufferSizeDefault(int frames) override {
        inner_.SetAudioStreamBufferSizeDefault(frames);
    }
    bool IsAudioStreamValid(AudioStream stream) override {
        return inner_.IsAudioStreamValid(stream);
    }
    bool IsKeyDown(int key) override { return inner_.IsKeyDown(key); }
    bool IsKeyPressed(int key) override { return inner_.IsKeyPressed(key); }
    // raylib takes one key off its queue per call, so an override that calls this more than once
    // would swallow keys meant for the caller.
    int GetKeyPressed() override { return inner_.GetKeyPressed(); }
    bool IsMouseButtonPressed(int button) override { return inner_.IsMouseButtonPressed(button); }
    bool IsMouseButtonDown(int button) override { return inner_.IsMouseButtonDown(button); }
    int GetMouseX() override { return inner_.GetMouseX(); }
    int GetMouseY() override { return inner_.GetMouseY(); }
    Vector2 GetMouseDelta() override { return inner_.GetMouseDelta(); }
    Vector2 GetTouchPosition(int index) override { return inner_.GetTouchPosition(index); }
    int GetTouchPointCount() override { return inner_.GetTouchPointCount(); }
    int GetTouchPointId(int index) override { return inner_.GetTouchPointId(index); }
    bool IsGamepadAvailable(int pad) override { return inner_.IsGamepadAvailable(pad); }
    float GetGamepadAxisMovement(int pad, int axis) override {
        return inner_.GetGamepadAxisMovement(pad, axis);
    }
    bool IsGamepadButtonDown(int pad, int button) override {
        return inner_.IsGamepadButtonDown(pad, button);
    }
    void SetGamepadVibration(int pad, float left, float right, float seconds) override {
        inner_.SetGamepadVibration(pad, left, right, seconds);
    }
    void DrawLineEx(Vector2 start, Vector2 end, float thick, Color color) override {
        inner_.DrawLineEx(start, end, thick, color);
    }
    // The parameter `inner` is a radius; the table is `inner_`, with the underscore.
    void DrawRing(Vector2 centre, float inner, float outer, float start_deg, float end_deg,
                  int segments, Color color) override {
        inner_.DrawRing(centre, inner, outer, start_deg, end_deg, segments, color);
    }
    void DrawCircleV(Vector2 centre, float radius, Color color) override {
        inner_.DrawCircleV(centre, radius, color);
    }
    void DrawRectangleRec(Rectangle rec, Color color) override {
        inner_.DrawRectangleRec(rec, color);
    }
    void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color) override {
        inner_.DrawRectangleRounded(rec, roundness, segments, color);
    }
    void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments,
                                   Color color) override {
        inner_.DrawRectangleRoundedLines(rec, roundness, segments, color);
    }
    void DrawRectangleLinesEx(Rectangle rec, float thick, Color color) override {
        inner_.DrawRectangleLinesEx(rec, thick, color);
    }

private:
    // A reference cannot be pointed elsewhere later, so one forwarder serves one table for life.
    // Calls the inner table makes to its own methods stay inside it and do not reach overrides in
    // a class derived from this one.
    RaylibApi& inner_;
};

} // namespace halvane::test

// The function table through which the window backend, the menu engines and
// the control set reach the host library, so tests and other platforms can
// hand in their own. It lives beside the library so the control set, which the
// backend links, can draw through it without a cycle.
#pragma once

#include "host/hostlib/types.hpp"

namespace halvane {

using hostlib::AudioCallback;
using hostlib::AudioStream;
using hostlib::Color;
using hostlib::Image;
using hostlib::Rectangle;
using hostlib::RenderTexture2D;
using hostlib::Shader;
using hostlib::Texture2D;
using hostlib::Vector2;

// One operation per library function, named like it and keeping its meaning.
// The order of declaration is part of the interface: keep it, add nothing.
class RaylibApi {
public:
    // Virtual, so an implementation can be destroyed through a pointer to this class.
    virtual ~RaylibApi() = default;

    virtual void InitWindow(int width, int height, const char* title) = 0;
    virtual void CloseWindow() = 0;
    virtual bool IsWindowReady() = 0;
    virtual void SetConfigFlags(unsigned flags) = 0;
    virtual void SetWindowTitle(const char* title) = 0;
    virtual void SetWindowSize(int width, int height) = 0;
    virtual void SetWindowState(unsigned flags) = 0;
    virtual void ClearWindowState(unsigned flags) = 0;
    virtual void SetTargetFPS(int fps) = 0;
    virtual bool WindowShouldClose() = 0;
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
    virtual int GetCurrentMonitor() = 0;
    virtual int GetMonitorRefreshRate(int monitor) = 0;
    virtual int GetMonitorCount() = 0;
    // The host library returns id 0 for an empty size or a pixel format it has no GL match for, so
    // check the id before relying on the texture.
    virtual Texture2D LoadTextureFromImage(Image image) = 0;
    virtual void UnloadTexture(Texture2D texture) = 0;
    // Replaces the whole picture: `pixels` must hold width times height pixels in the texture's
    // own format, with no padding between rows.
    virtual void UpdateTexture(Texture2D texture, const void* pixels) = 0;
    virtual void SetTextureFilter(Texture2D texture, int filter) = 0;
    // The host library returns id 0 when the size is not positive or the framebuffer is
    // incomplete.
    virtual RenderTexture2D LoadRenderTexture(int width, int height) = 0;
    virtual void UnloadRenderTexture(RenderTexture2D target) = 0;
    // Modes do not nest in the host library: a second begin replaces the first target, and the end
    // goes back to the window.
    virtual void BeginTextureMode(RenderTexture2D target) = 0;
    virtual void EndTextureMode() = 0;
    // `source` is in texels and a negative width or height mirrors it. `origin` is the pivot
    // inside `dest`, which lands on dest.x, dest.y, and `rotation` is in degrees.
    virtual void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                                float rotation, Color tint) = 0;
    virtual void ClearBackground(Color color) = 0;
    virtual void BeginDrawing() = 0;
    virtual void EndDrawing() = 0;
    // 0xRRGGBBAA: a 24-bit value gives red 0 and its low byte as alpha.
    virtual Color GetColor(unsigned hex) = 0;
    virtual void DrawText(const char* text, int x, int y, int size, Color color) = 0;
    virtual int MeasureText(const char* text, int size) = 0;
    // In the host library either source may be null, which picks the default stage; a failed build
    // gives id 0.
    virtual Shader LoadShaderFromMemory(const char* vs, const char* fs) = 0;
    virtual void UnloadShader(Shader shader) = 0;
    // Gives -1 for a name the program does not use, and SetShaderValue ignores a negative
    // location, so callers need not check in between.
    virtual int GetShaderLocation(Shader shader, const char* name) = 0;
    // `uniform_type` decides how many values are read from `value` and whether they are floats or
    // integers, so the two must agree.
    virtual void SetShaderValue(Shader shader, int location, const void* value,
                                int uniform_type) = 0;
    virtual void BeginShaderMode(Shader shader) = 0;
    virtual void EndShaderMode() = 0;
    virtual bool IsShaderValid(Shader shader) = 0;
    virtual void InitAudioDevice() = 0;
    virtual void CloseAudioDevice() = 0;
    virtual bool IsAudioDeviceReady() = 0;
    virtual AudioStream LoadAudioStream(unsigned rate, unsigned sample_bits, unsigned channels) = 0;
    virtual void UnloadAudioStream(AudioStream stream) = 0;
    virtual void UpdateAudioStream(AudioStream stream, const void* data, int frames) = 0;
    virtual void PlayAudioStream(AudioStream stream) = 0;
    virtual void StopAudioStream(AudioStream stream) = 0;
    virtual void SetAudioStreamCallback(AudioStream stream, AudioCallback callback) = 0;
    virtual void SetAudioStreamBufferSizeDefault(int frames) = 0;
    virtual bool IsAudioStreamValid(AudioStream stream) = 0;
    virtual bool IsKeyDown(int key) = 0;
    virtual bool IsKeyPressed(int key) = 0;
    virtual int GetKeyPressed() = 0;
    virtual bool IsMouseButtonPressed(int button) = 0;
    virtual bool IsMouseButtonDown(int button) = 0;
    virtual int GetMouseX() = 0;
    virtual int GetMouseY() = 0;
    virtual Vector2 GetMouseDelta() = 0;
    virtual Vector2 GetTouchPosition(int index) = 0;
    virtual int GetTouchPointCount() = 0;
    virtual int GetTouchPointId(int index) = 0;
    virtual bool IsGamepadAvailable(int pad) = 0;
    virtual float GetGamepadAxisMovement(int pad, int axis) = 0;
    virtual bool IsGamepadButtonDown(int pad, int button) = 0;
    virtual void SetGamepadVibration(int pad, float left, float right, float seconds) = 0;
    virtual void DrawLineEx(Vector2 start, Vector2 end, float thick, Color color) = 0;
    // Angles are in degrees, from the right and clockwise on screen since y points down. In the
    // host library fewer than four segments means the count is chosen from the radius.
    virtual void DrawRing(Vector2 centre, float inner, float outer, float start_deg, float end_deg,
                          int segments, Color color) = 0;
    virtual void DrawCircleV(Vector2 centre, float radius, Color color) = 0;
    virtual void DrawRectangleRec(Rectangle rec, Color color) = 0;
    // `roundness` is a share of half the shorter side, with 1 giving fully round ends.
    virtual void DrawRectangleRounded(Rectangle rec, float roundness, int segments,
                                      Color color) = 0;
    // A one-pixel outline.
    virtual void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments,
                                           Color color) = 0;
    // The host library draws this outline inside the rectangle, while the rounded outline above
    // lies outside it.
    virtual void DrawRectangleLinesEx(Rectangle rec, float thick, Color color) = 0;
};

} // namespace halvane

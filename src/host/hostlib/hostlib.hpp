// The host library: one window with an OpenGL 3.3 core context, 2D drawing with
// textures, render targets and fragment shaders, a built-in bitmap font,
// keyboard, mouse and gamepad input, and SDL2 audio streams.
//
// Main thread only, except audio callbacks (see below). Without a window every
// call is harmless and answers 0, false or id 0 (WindowShouldClose answers true,
// so a frame loop ends). Origin is the top left; y grows downwards.
#pragma once

#include "host/hostlib/types.hpp"

namespace hostlib {

// --- window and frame --------------------------------------------------------
void InitWindow(int width, int height, const char* title);
void CloseWindow();
bool IsWindowReady();
void SetConfigFlags(unsigned int flags); // before InitWindow
void SetWindowTitle(const char* title);
void SetWindowSize(int width, int height);
void SetWindowState(unsigned int flags);   // FLAG_FULLSCREEN_MODE, FLAG_WINDOW_RESIZABLE
void ClearWindowState(unsigned int flags); // the same flags
void SetWindowFocused();
void SetTargetFPS(int fps); // 0 or less: no waiting
// Close button pressed or Escape pressed since the window opened.
bool WindowShouldClose();
int GetScreenWidth();
int GetScreenHeight();
int GetCurrentMonitor();
int GetMonitorRefreshRate(int monitor);
int GetMonitorCount();
void BeginDrawing();
// Draws what is pending, presents, polls input (the only place input changes)
// and waits out the SetTargetFPS period.
void EndDrawing();

// Seconds since the first InitWindow, steady; 0 before it.
double GetTime();
// The executable's folder with a trailing '/'.
const char* GetApplicationDirectory();
// printf-style line on standard error, prefixed with the level's name.
void TraceLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool IsFileDropped();
// A copy of the paths dropped since the last UnloadDroppedFiles.
FilePathList LoadDroppedFiles();
void UnloadDroppedFiles(FilePathList files);

// --- images and textures -----------------------------------------------------
// PNG, BMP, TGA, JPEG through stb; data is freed by UnloadImage.
Image LoadImage(const char* path);
void UnloadImage(Image image);
Texture2D LoadTextureFromImage(Image image);
void UnloadTexture(Texture2D texture);
void UpdateTexture(Texture2D texture, const void* pixels); // whole texture, its format
void SetTextureFilter(Texture2D texture, int filter);
RenderTexture2D LoadRenderTexture(int width, int height);
void UnloadRenderTexture(RenderTexture2D target);
void BeginTextureMode(RenderTexture2D target);
void EndTextureMode();

// --- drawing -------------------------------------------------------------------
Color GetColor(unsigned int hex_rgba); // 0xRRGGBBAA
void ClearBackground(Color color);
// Negative source width or height mirrors the picture. `origin` is the point of
// `dest` that sits at (dest.x, dest.y) and about which it rotates (degrees).
// The tint reaches shaders as `colDiffuse`.
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                    float rotation, Color tint);
void DrawLineEx(Vector2 start, Vector2 end, float thick, Color color);
// Angles in degrees, 0 pointing right, growing clockwise on screen.
void DrawRing(Vector2 center, float inner_radius, float outer_radius, float start_angle,
              float end_angle, int segments, Color color);
void DrawCircleV(Vector2 center, float radius, Color color);
void DrawRectangleRec(Rectangle rec, Color color);
// roundness 0..1 of the shorter side's half; segments per corner (below 4: chosen).
void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color);
// Outlines of rounded rectangles lie just outside `rec`.
void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments, Color color);
void DrawRectangleRoundedLinesEx(Rectangle rec, float roundness, int segments, float thick,
                                 Color color);
// Plain outlines lie inside `rec`.
void DrawRectangleLinesEx(Rectangle rec, float thick, Color color);

// --- text (the built-in font, 10 pixels high at size 10) ----------------------
void DrawText(const char* text, int x, int y, int size, Color color);
// Width in pixels of the widest line; 0 for null or empty text.
int MeasureText(const char* text, int size);

// --- shaders -------------------------------------------------------------------
// A null source takes the default program's stage. Failure: one line with the
// GL log on standard error and id 0.
Shader LoadShaderFromMemory(const char* vs_code, const char* fs_code);
void UnloadShader(Shader shader);
bool IsShaderValid(Shader shader);
int GetShaderLocation(Shader shader, const char* name);
void SetShaderValue(Shader shader, int location, const void* value, int uniform_type);
void BeginShaderMode(Shader shader);
void EndShaderMode();

// --- input -----------------------------------------------------------------------
bool IsKeyDown(int key);
// A press arrived during the last poll (no auto-repeat).
bool IsKeyPressed(int key);
// Keys pressed during the last poll, oldest first (at most 16); 0 when none is left.
int GetKeyPressed();
bool IsMouseButtonPressed(int button);
bool IsMouseButtonDown(int button);
int GetMouseX();
int GetMouseY();
Vector2 GetMouseDelta();
// No touch screen on this host: no points.
Vector2 GetTouchPosition(int index);
int GetTouchPointCount();
int GetTouchPointId(int index);
// Gamepads 0..3 as read at the last poll through the joystick seam.
bool IsGamepadAvailable(int gamepad);
float GetGamepadAxisMovement(int gamepad, int axis);
bool IsGamepadButtonDown(int gamepad, int button);
bool IsGamepadButtonPressed(int gamepad, int button);
void SetGamepadVibration(int gamepad, float left, float right, float seconds); // no-op

// --- audio -----------------------------------------------------------------------
void InitAudioDevice();
void CloseAudioDevice();
bool IsAudioDeviceReady();
// Frames per device buffer for streams loaded afterwards (default 4096).
void SetAudioStreamBufferSizeDefault(int frames);
// Opens a device at exactly this rate and format (8-bit unsigned, 16-bit signed
// or 32-bit float samples, interleaved).
AudioStream LoadAudioStream(unsigned int sample_rate, unsigned int sample_size,
                            unsigned int channels);
// Returns when no callback runs or will follow.
void UnloadAudioStream(AudioStream stream);
bool IsAudioStreamValid(AudioStream stream);
// Queues frames for a stream without a callback; what does not fit is dropped.
void UpdateAudioStream(AudioStream stream, const void* data, int frames);
void PlayAudioStream(AudioStream stream);
// Returns when no callback runs or will follow.
void StopAudioStream(AudioStream stream);
void SetAudioStreamCallback(AudioStream stream, AudioCallback callback);

} // namespace hostlib

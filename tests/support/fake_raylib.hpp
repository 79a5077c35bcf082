// A recording stand-in for the window backend's library table and a clock the
// test sets by hand, for every front-end suite.
//
// Each call is logged in order with its arguments as text ("InitWindow(240,
// 160, \"t\")"), and what a data pointer pointed at is copied beside it. The
// answers model a well-behaved library (a window is ready between InitWindow
// and CloseWindow, loads hand out fresh ids, GetColor decodes) until a test
// scripts them: queued answers come first, in order, then a responder, then a
// fixed answer.
#pragma once

#include "host/backend/raylib_api.hpp"

#include <any>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace halvane::test {

struct FakeCall {
    std::string name;
    std::vector<std::string> args;
    // The bytes behind the call's data pointer: the image of
    // LoadTextureFromImage, the pixels of UpdateTexture, the frames of
    // UpdateAudioStream, the value of SetShaderValue. Empty otherwise.
    std::vector<unsigned char> bytes;

    // "name(arg, arg)".
    std::string text() const;
    // Argument i read as a number (NaN when it is not one).
    double number(std::size_t i) const;
};

class FakeRaylibApi : public RaylibApi {
public:
    FakeRaylibApi();

    // --- the log -------------------------------------------------------------
    const std::vector<FakeCall>& calls() const { return calls_; }
    std::vector<FakeCall> calls_named(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    // The names in call order.
    std::vector<std::string> names() const;
    // The last call of that name; fails the test and answers an empty call when none.
    FakeCall last(std::string_view name) const;
    void clear_log() { calls_.clear(); }

    // --- scripted answers ----------------------------------------------------
    // The next calls of `op` answer these, one each, in order.
    template <class T> void queue_answer(std::string_view op, T value) {
        script(op).queue.emplace_back(std::move(value));
    }
    // Every call of `op` answers this once its queue is empty.
    template <class T> void set_answer(std::string_view op, T value) {
        script(op).fixed = std::move(value);
    }
    // Computes the answer from the call (e.g. IsKeyDown by key).
    using Responder = std::function<std::any(const FakeCall&)>;
    void set_responder(std::string_view op, Responder responder) {
        script(op).responder = std::move(responder);
    }
    void clear_answers(std::string_view op) { scripts_.erase(std::string(op)); }

    // The callback last set on a stream (null when none).
    AudioCallback audio_callback() const { return audio_callback_; }

    // --- the table ------------------------------------------------------------
    void InitWindow(int width, int height, const char* title) override;
    void CloseWindow() override;
    bool IsWindowReady() override;
    void SetConfigFlags(unsigned flags) override;
    void SetWindowTitle(const char* title) override;
    void SetWindowSize(int width, int height) override;
    void SetWindowState(unsigned flags) override;
    void ClearWindowState(unsigned flags) override;
    void SetTargetFPS(int fps) override;
    bool WindowShouldClose() override;
    int GetScreenWidth() override;
    int GetScreenHeight() override;
    int GetCurrentMonitor() override;
    int GetMonitorRefreshRate(int monitor) override;
    int GetMonitorCount() override;
    Texture2D LoadTextureFromImage(Image image) override;
    void UnloadTexture(Texture2D texture) override;
    void UpdateTexture(Texture2D texture, const void* pixels) override;
    void SetTextureFilter(Texture2D texture, int filter) override;
    RenderTexture2D LoadRenderTexture(int width, int height) override;
    void UnloadRenderTexture(RenderTexture2D target) override;
    void BeginTextureMode(RenderTexture2D target) override;
    void EndTextureMode() override;
    void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                        float rotation, Color tint) override;
    void ClearBackground(Color color) override;
    void BeginDrawing() override;
    void EndDrawing() override;
    Color GetColor(unsigned hex) override;
    void DrawText(const char* text, int x, int y, int size, Color color) override;
    int MeasureText(const char* text, int size) override;
    Shader LoadShaderFromMemory(const char* vs, const char* fs) override;
    void UnloadShader(Shader shader) override;
    int GetShaderLocation(Shader shader, const char* name) override;
    void SetShaderValue(Shader shader, int location, const void* value, int uniform_type) override;
    void BeginShaderMode(Shader shader) override;
    void EndShaderMode() override;
    bool IsShaderValid(Shader shader) override;
    void InitAudioDevice() override;
    void CloseAudioDevice() override;
    bool IsAudioDeviceReady() override;
    AudioStream LoadAudioStream(unsigned rate, unsigned sample_bits, unsigned channels) override;
    void UnloadAudioStream(AudioStream stream) override;
    void UpdateAudioStream(AudioStream stream, const void* data, int frames) override;
    void PlayAudioStream(AudioStream stream) override;
    void StopAudioStream(AudioStream stream) override;
    void SetAudioStreamCallback(AudioStream stream, AudioCallback callback) override;
    void SetAudioStreamBufferSizeDefault(int frames) override;
    bool IsAudioStreamValid(AudioStream stream) override;
    bool IsKeyDown(int key) override;
    bool IsKeyPressed(int key) override;
    int GetKeyPressed() override;
    bool IsMouseButtonPressed(int button) override;
    bool IsMouseButtonDown(int button) override;
    int GetMouseX() override;
    int GetMouseY() override;
    Vector2 GetMouseDelta() override;
    Vector2 GetTouchPosition(int index) override;
    int GetTouchPointCount() override;
    int GetTouchPointId(int index) override;
    bool IsGamepadAvailable(int pad) override;
    float GetGamepadAxisMovement(int pad, int axis) override;
    bool IsGamepadButtonDown(int pad, int button) override;
    void SetGamepadVibration(int pad, float left, float right, float seconds) override;
    void DrawLineEx(Vector2 start, Vector2 end, float thick, Color color) override;
    void DrawRing(Vector2 centre, float inner, float outer, float start_deg, float end_deg,
                  int segments, Color color) override;
    void DrawCircleV(Vector2 centre, float radius, Color color) override;
    void DrawRectangleRec(Rectangle rec, Color color) override;
    void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color) override;
    void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments,
                                   Color color) override;
    void DrawRectangleLinesEx(Rectangle rec, float thick, Color color) override;

private:
    struct Script {
        std::deque<std::any> queue;
        Responder responder;
        std::any fixed;
    };
    Script& script(std::string_view op);

    FakeCall& log(const char* name, std::vector<std::string> args);
    // The scripted answer to the call just logged, or `fallback`.
    template <class T> T answer(T fallback);
    const std::any* scripted();

    std::vector<FakeCall> calls_;
    std::map<std::string, Script, std::less<>> scripts_;
    bool window_ready_ = false;
    bool audio_ready_ = false;
    int width_ = 0;
    int height_ = 0;
    unsigned next_id_ = 1;
    std::map<std::string, int, std::less<>> shader_locations_;
    std::vector<int> shader_locs_;
    std::deque<char> stream_tokens_; // stable addresses for loaded streams
    AudioCallback audio_callback_ = nullptr;
};

// Seconds that move only when the test moves them.
class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 0.0) : now_(start) {}
    double now() override {
        ++reads_;
        return now_;
    }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_ += seconds; }
    int reads() const { return reads_; }

private:
    double now_;
    int reads_ = 0;
};

} // namespace halvane::test

// What the library answers without a window, and opening one after a failure.
#include "host/hostlib/hostlib.hpp"
#include "host/hostlib/testing.hpp"
#include "platform/exe_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace hostlib::test {
namespace {

TEST(HeadlessTest, GetColorReadsRedFromTheTopByte) {
    // The four bytes are 00, 07, 0B and 14, all different, so two swapped channels cannot go
    // unnoticed. The second colour has its top bit set, which checks that red survives a value
    // above 0x7FFFFFFF.
    const Color c = GetColor(0x00070B14u);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 7);
    EXPECT_EQ(c.b, 11);
    EXPECT_EQ(c.a, 20);
    const Color d = GetColor(0x848FADFFu);
    EXPECT_EQ(d.r, 0x84);
    EXPECT_EQ(d.g, 0x8F);
    EXPECT_EQ(d.b, 0xAD);
    EXPECT_EQ(d.a, 0xFF);
}

TEST(HeadlessTest, MeasureTextGrowsWithTextAndSize) {
    EXPECT_EQ(MeasureText("", 20), 0);
    EXPECT_EQ(MeasureText(nullptr, 20), 0);
    EXPECT_GT(MeasureText("A", 10), 0);
    EXPECT_LT(MeasureText("A", 10), MeasureText("AB", 10));
    EXPECT_LT(MeasureText("AB", 10), MeasureText("AB", 20));
    EXPECT_LT(MeasureText("i", 20), MeasureText("W", 20));
    EXPECT_EQ(MeasureText("AB", 4), MeasureText("AB", 10)) << "sizes below 10 draw at 10";
    // The width of several lines is that of the widest one, not their sum.
    EXPECT_EQ(MeasureText("short\nthe longest\nmid", 10), MeasureText("the longest", 10));
}

TEST(HeadlessTest, EveryCallCounts) {
    // The counter covers the whole process, so only the difference is compared. Neither call below
    // needs a window.
    const auto before = library_call_count();
    GetColor(0);
    MeasureText("x", 10);
    EXPECT_EQ(library_call_count(), before + 2);
}

TEST(HeadlessTest, ClockIsZeroBeforeTheFirstWindow) {
    // Opening a window starts the clock and nothing sets it back, so this holds only in a process
    // that has not opened one yet.
    EXPECT_EQ(GetTime(), 0.0);
}

TEST(HeadlessTest, ApplicationDirectoryIsTheExecutablesWithASlash) {
    EXPECT_EQ(std::string(GetApplicationDirectory()), halvane::platform::executable_dir() + "/");
}

// Without a display: the message, no window, and harmless answers to everything.
void expect_harmless_without_window() {
    EXPECT_FALSE(IsWindowReady());
    // Answering true lets a main loop that runs until the window should close end at once when
    // there is no window.
    EXPECT_TRUE(WindowShouldClose());
    EXPECT_EQ(GetScreenWidth(), 0);
    EXPECT_EQ(GetScreenHeight(), 0);
    EXPECT_EQ(GetMonitorCount(), 0);
    EXPECT_EQ(GetMonitorRefreshRate(0), 0);
    // The image is a valid single RGB pixel, so the id of 0 below comes from the lack of a window
    // and not from bad data.
    unsigned char rgb[3] = {1, 2, 3};
    Texture2D tex = LoadTextureFromImage(Image{rgb, 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8});
    EXPECT_EQ(tex.id, 0u);
    RenderTexture2D target = LoadRenderTexture(8, 8);
    EXPECT_EQ(target.id, 0u);
    Shader shader = LoadShaderFromMemory(nullptr, nullptr);
    EXPECT_EQ(shader.id, 0u);
    EXPECT_FALSE(IsShaderValid(shader));
    EXPECT_EQ(GetShaderLocation(shader, "mvp"), -1);
    SetTargetFPS(60);
    // These frames pass the id 0 texture, target and shader through the drawing calls. There is
    // nothing to compare; the check is that no call crashes, also when a frame follows an earlier
    // one.
    for (int frame = 0; frame < 3; ++frame) {
        BeginDrawing();
        ClearBackground(Color{1, 2, 3, 255});
        BeginTextureMode(target);
        DrawRectangleRec({0, 0, 4, 4}, Color{255, 0, 0, 255});
        EndTextureMode();
        BeginShaderMode(shader);
        DrawTexturePro(tex, {0, 0, 1, 1}, {0, 0, 4, 4}, {0, 0}, 0, Color{255, 255, 255, 255});
        EndShaderMode();
        DrawText("hello", 0, 0, 20, Color{255, 255, 255, 255});
        DrawRing({5, 5}, 1, 3, 0, 360, 8, Color{0, 0, 0, 255});
        DrawRectangleRounded({0, 0, 5, 5}, 0.5f, 4, Color{0, 0, 0, 255});
        UpdateTexture(tex, rgb);
        EndDrawing();
    }
    // Unloading handles with id 0, and closing a window that was never opened, must do nothing.
    UnloadShader(shader);
    UnloadTexture(tex);
    UnloadRenderTexture(target);
    EXPECT_FALSE(IsKeyPressed(KEY_ESCAPE));
    EXPECT_EQ(GetKeyPressed(), 0);
    EXPECT_FALSE(IsGamepadAvailable(0));
    EXPECT_EQ(GetTouchPointCount(), 0);
    EXPECT_FALSE(IsFileDropped());
    SetWindowTitle("x");
    SetWindowSize(10, 10);
    SetWindowState(FLAG_FULLSCREEN_MODE);
    CloseWindow();
}

// Captures stderr around InitWindow alone, so the result is exactly what that call printed, empty
// on success. A window that did open stays open, and the caller has to close it.
std::string init_window_stderr(int w, int h) {
    ::testing::internal::CaptureStderr();
    InitWindow(w, h, "hostlib test");
    return ::testing::internal::GetCapturedStderr();
}

TEST(NoDisplayTest, InitWindowFailsLoudlyThenEverythingIsHarmlessAndAWindowMayFollow) {
    const char* display = std::getenv("DISPLAY");
    // The text is copied because the pointer from getenv may no longer be valid once the variable
    // is changed. An unset DISPLAY becomes an empty string.
    const std::string saved = display ? display : "";
    // GLFW can find a display through X11 or Wayland, so both variables have to go for InitWindow
    // to fail.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(GetTime(), 0.0);
    const std::string err = init_window_stderr(64, 48);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    ASSERT_EQ(err.rfind("hostlib: InitWindow failed: ", 0), 0u) << err;
    // Anything longer than the prefix and its newline means that GLFW's own reason was added.
    EXPECT_GT(err.size(), std::string("hostlib: InitWindow failed: \n").size()) << "no GLFW text";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    expect_harmless_without_window();
    // Kept for the last check: the clock must not run backwards across the windows opened below.
    const double t0 = GetTime();
    EXPECT_GE(t0, 0.0);
    if (saved.empty()) {
        return; // no display to try again with
    }
    setenv("DISPLAY", saved.c_str(), 1);
    // The first round opens a window after a failed attempt, the second after a normal close.
    // WAYLAND_DISPLAY stays unset, so both go through the X display restored above.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(init_window_stderr(64, 48), "") << "round " << round;
        ASSERT_TRUE(IsWindowReady()) << "round " << round;
        EXPECT_FALSE(WindowShouldClose());
        EXPECT_EQ(GetScreenWidth(), 64);
        BeginDrawing();
        ClearBackground(Color{0, 0, 0, 255});
        EndDrawing();
        CloseWindow();
        EXPECT_FALSE(IsWindowReady());
    }
    EXPECT_GE(GetTime(), t0) << "the clock is never reset";
}

} // namespace
} // namespace hostlib::test

// The library table and clock: the default instances reach the real host
// library, and the recording fake logs every operation without reaching it.
#include "host/backend/raylib_api.hpp"
#include "host/hostlib/testing.hpp"
#include "support/fake_raylib.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace halvane {
namespace {

using test::FakeClock;
using test::FakeRaylibApi;

TEST(RaylibTable, DefaultsAreOneInstanceEach) {
    // The null checks are needed beside the equality checks, because two null pointers would
    // compare equal as well.
    EXPECT_NE(default_raylib_api(), nullptr);
    EXPECT_EQ(default_raylib_api(), default_raylib_api());
    EXPECT_NE(default_host_clock(), nullptr);
    EXPECT_EQ(default_host_clock(), default_host_clock());
}

TEST(RaylibTable, GetColorReadsRedFromTheTopByte) {
    // The number splits into the bytes 00, 07, 0B and 14, which are red 0, green 7, blue 11 and
    // alpha 20. Four different values make any swapped pair of channels show.
    const Color c = default_raylib_api()->GetColor(0x00070B14);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 7);
    EXPECT_EQ(c.b, 11);
    EXPECT_EQ(c.a, 20);
}

// The default clock is one instance shared by the whole process, so this holds only while no test
// in the same process has opened a real window before it.
TEST(RaylibTable, ClockIsZeroBeforeAnyWindow) {
    EXPECT_EQ(default_host_clock()->now(), 0.0);
}

// Pairs one operation with the text the fake must log for it. The call is a std::function because
// many of the lambdas capture locals, which a plain function pointer could not hold.
struct Case {
    const char* expected;
    std::function<void(RaylibApi&)> call;
};

// Only its address is of use: the log prints it as the word callback, and the test compares the
// stored pointer with it at the end.
void nop_callback(void*, unsigned) {}

TEST(FakeRaylib, LogsEveryOperationWithItsArguments) {
    // Named constants appear as plain numbers in the expected texts: this pixel format prints as
    // 4, and the vec2 uniform type further down prints as 1.
    const Texture2D tex{3, 2, 1, 1, hostlib::PIXELFORMAT_UNCOMPRESSED_R8G8B8};
    // The log shows the id and the colour texture but not the last member, which is why it can
    // stay empty here.
    const RenderTexture2D rt{5, {6, 4, 2, 1, 7}, {}};
    const Shader sh{9, nullptr};
    // Fractions such as 3.5, 0.25 and -2 are exact in binary, so their printed form is exact too,
    // and whole floats are expected without a decimal point.
    const Rectangle rec{1, 2, 3.5f, 4};
    const Vector2 v{0.25f, -2};
    const Color col{1, 2, 3, 4};
    // Two pixels of three bytes each, matching the 2x1 image and the 2x1 texture that use this
    // buffer.
    unsigned char rgb[6] = {10, 20, 30, 40, 50, 60};
    const Image img{rgb, 2, 1, 1, hostlib::PIXELFORMAT_UNCOMPRESSED_R8G8B8};
    char token = 0;
    // The address of token only provides a non-null pointer, so that the stream logs its format
    // instead of null as the empty stream does. A char is not an AudioStreamState, so nothing may
    // read through it.
    const AudioStream st{reinterpret_cast<hostlib::AudioStreamState*>(&token), 48000, 16, 2};
    short frames[4] = {1, 2, 3, 4};
    float uniform[2] = {1, 2};

    // The rows run in this order and are matched to the log by position. Pointers are expected as
    // the words data, callback or null and never as addresses, which keeps the texts equal between
    // runs. Integers print in decimal, so 0xFF0000FF is expected as 4278190335. Lambdas with a
    // capture refer to the locals above and must not outlive this test.
    const std::vector<Case> cases = {
        {"InitWindow(240, 160, \"t\")", [](RaylibApi& a) { a.InitWindow(240, 160, "t"); }},
        {"CloseWindow()", [](RaylibApi& a) { a.CloseWindow(); }},
        {"IsWindowReady()", [](RaylibApi& a) { a.IsWindowReady(); }},
        {"SetConfigFlags(68)", [](RaylibApi& a) { a.SetConfigFlags(68); }},
        {"SetWindowTitle(\"x\")", [](RaylibApi& a) { a.SetWindowTitle("x"); }},
        {"SetWindowSize(480, 320)", [](RaylibApi& a) { a.SetWindowSize(480, 320); }},
        {"SetWindowState(2)", [](RaylibApi& a) { a.SetWindowState(2); }},
        {"ClearWindowState(4)", [](RaylibApi& a) { a.ClearWindowState(4); }},
        {"SetTargetFPS(60)", [](RaylibApi& a) { a.SetTargetFPS(60); }},
        {"WindowShouldClose()", [](RaylibApi& a) { a.WindowShouldClose(); }},
        {"GetScreenWidth()", [](RaylibApi& a) { a.GetScreenWidth(); }},
        {"GetScreenHeight()", [](RaylibApi& a) { a.GetScreenHeight(); }},
        {"GetCurrentMonitor()", [](RaylibApi& a) { a.GetCurrentMonitor(); }},
        {"GetMonitorRefreshRate(1)", [](RaylibApi& a) { a.GetMonitorRefreshRate(1); }},
        {"GetMonitorCount()", [](RaylibApi& a) { a.GetMonitorCount(); }},
        {"LoadTextureFromImage(Image{data, 2, 1, 1, 4})",
         [&](RaylibApi& a) { a.LoadTextureFromImage(img); }},
        {"UnloadTexture(Texture2D{3, 2, 1, 1, 4})", [&](RaylibApi& a) { a.UnloadTexture(tex); }},
        {"UpdateTexture(Texture2D{3, 2, 1, 1, 4}, data)",
         [&](RaylibApi& a) { a.UpdateTexture(tex, rgb); }},
        {"SetTextureFilter(Texture2D{3, 2, 1, 1, 4}, 1)",
         [&](RaylibApi& a) { a.SetTextureFilter(tex, 1); }},
        {"LoadRenderTexture(64, 32)", [](RaylibApi& a) { a.LoadRenderTexture(64, 32); }},
        {"UnloadRenderTexture(RenderTexture2D{5, Texture2D{6, 4, 2, 1, 7}})",
         [&](RaylibApi& a) { a.UnloadRenderTexture(rt); }},
        {"BeginTextureMode(RenderTexture2D{5, Texture2D{6, 4, 2, 1, 7}})",
         [&](RaylibApi& a) { a.BeginTextureMode(rt); }},
        {"EndTextureMode()", [](RaylibApi& a) { a.EndTextureMode(); }},
        {"DrawTexturePro(Texture2D{3, 2, 1, 1, 4}, Rectangle{1, 2, 3.5, 4}, "
         "Rectangle{1, 2, 3.5, 4}, Vector2{0.25, -2}, 90, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawTexturePro(tex, rec, rec, v, 90, col); }},
        {"ClearBackground(Color{1, 2, 3, 4})", [&](RaylibApi& a) { a.ClearBackground(col); }},
        {"BeginDrawing()", [](RaylibApi& a) { a.BeginDrawing(); }},
        {"EndDrawing()", [](RaylibApi& a) { a.EndDrawing(); }},
        {"GetColor(4278190335)", [](RaylibApi& a) { a.GetColor(0xFF0000FFu); }},
        {"DrawText(\"hi\", 5, 6, 10, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawText("hi", 5, 6, 10, col); }},
        {"MeasureText(\"hi\", 20)", [](RaylibApi& a) { a.MeasureText("hi", 20); }},
        {"LoadShaderFromMemory(null, \"fs\")",
         [](RaylibApi& a) { a.LoadShaderFromMemory(nullptr, "fs"); }},
        {"UnloadShader(Shader{9})", [&](RaylibApi& a) { a.UnloadShader(sh); }},
        {"GetShaderLocation(Shader{9}, \"u\")",
         [&](RaylibApi& a) { a.GetShaderLocation(sh, "u"); }},
        {"SetShaderValue(Shader{9}, 2, data, 1)",
         [&](RaylibApi& a) { a.SetShaderValue(sh, 2, uniform, hostlib::SHADER_UNIFORM_VEC2); }},
        {"BeginShaderMode(Shader{9})", [&](RaylibApi& a) { a.BeginShaderMode(sh); }},
        {"EndShaderMode()", [](RaylibApi& a) { a.EndShaderMode(); }},
        {"IsShaderValid(Shader{9})", [&](RaylibApi& a) { a.IsShaderValid(sh); }},
        {"InitAudioDevice()", [](RaylibApi& a) { a.InitAudioDevice(); }},
        {"CloseAudioDevice()", [](RaylibApi& a) { a.CloseAudioDevice(); }},
        {"IsAudioDeviceReady()", [](RaylibApi& a) { a.IsAudioDeviceReady(); }},
        {"LoadAudioStream(48000, 16, 2)", [](RaylibApi& a) { a.LoadAudioStream(48000, 16, 2); }},
        {"UnloadAudioStream(AudioStream{48000, 16, 2})",
         [&](RaylibApi& a) { a.UnloadAudioStream(st); }},
        {"UpdateAudioStream(AudioStream{48000, 16, 2}, data, 2)",
         [&](RaylibApi& a) { a.UpdateAudioStream(st, frames, 2); }},
        {"PlayAudioStream(AudioStream{48000, 16, 2})",
         [&](RaylibApi& a) { a.PlayAudioStream(st); }},
        {"StopAudioStream(AudioStream{48000, 16, 2})",
         [&](RaylibApi& a) { a.StopAudioStream(st); }},
        {"SetAudioStreamCallback(AudioStream{48000, 16, 2}, callback)",
         [&](RaylibApi& a) { a.SetAudioStreamCallback(st, nop_callback); }},
        {"SetAudioStreamBufferSizeDefault(1024)",
         [](RaylibApi& a) { a.SetAudioStreamBufferSizeDefault(1024); }},
        {"IsAudioStreamValid(AudioStream{null})",
         [](RaylibApi& a) { a.IsAudioStreamValid(AudioStream{}); }},
        {"IsKeyDown(65)", [](RaylibApi& a) { a.IsKeyDown(65); }},
        {"IsKeyPressed(256)", [](RaylibApi& a) { a.IsKeyPressed(256); }},
        {"GetKeyPressed()", [](RaylibApi& a) { a.GetKeyPressed(); }},
        {"IsMouseButtonPressed(0)", [](RaylibApi& a) { a.IsMouseButtonPressed(0); }},
        {"IsMouseButtonDown(1)", [](RaylibApi& a) { a.IsMouseButtonDown(1); }},
        {"GetMouseX()", [](RaylibApi& a) { a.GetMouseX(); }},
        {"GetMouseY()", [](RaylibApi& a) { a.GetMouseY(); }},
        {"GetMouseDelta()", [](RaylibApi& a) { a.GetMouseDelta(); }},
        {"GetTouchPosition(1)", [](RaylibApi& a) { a.GetTouchPosition(1); }},
        {"GetTouchPointCount()", [](RaylibApi& a) { a.GetTouchPointCount(); }},
        {"GetTouchPointId(2)", [](RaylibApi& a) { a.GetTouchPointId(2); }},
        {"IsGamepadAvailable(3)", [](RaylibApi& a) { a.IsGamepadAvailable(3); }},
        {"GetGamepadAxisMovement(0, 5)", [](RaylibApi& a) { a.GetGamepadAxisMovement(0, 5); }},
        {"IsGamepadButtonDown(1, 7)", [](RaylibApi& a) { a.IsGamepadButtonDown(1, 7); }},
        {"SetGamepadVibration(0, 0.5, 1, 0.25)",
         [](RaylibApi& a) { a.SetGamepadVibration(0, 0.5f, 1, 0.25f); }},
        {"DrawLineEx(Vector2{0.25, -2}, Vector2{0.25, -2}, 2, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawLineEx(v, v, 2, col); }},
        {"DrawRing(Vector2{0.25, -2}, 3, 4, 0, 180, 16, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawRing(v, 3, 4, 0, 180, 16, col); }},
        {"DrawCircleV(Vector2{0.25, -2}, 7, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawCircleV(v, 7, col); }},
        {"DrawRectangleRec(Rectangle{1, 2, 3.5, 4}, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawRectangleRec(rec, col); }},
        {"DrawRectangleRounded(Rectangle{1, 2, 3.5, 4}, 0.5, 8, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawRectangleRounded(rec, 0.5f, 8, col); }},
        {"DrawRectangleRoundedLines(Rectangle{1, 2, 3.5, 4}, 0.25, 6, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawRectangleRoundedLines(rec, 0.25f, 6, col); }},
        {"DrawRectangleLinesEx(Rectangle{1, 2, 3.5, 4}, 1.5, Color{1, 2, 3, 4})",
         [&](RaylibApi& a) { a.DrawRectangleLinesEx(rec, 1.5f, col); }},
    };
    // Adding or dropping a row has to change this number as well.
    ASSERT_EQ(cases.size(), 70u);

    // Taken before the fake is constructed, so the comparison after the loop covers its
    // constructor as well as the calls.
    const std::uint64_t library_calls = hostlib::library_call_count();
    FakeRaylibApi fake;
    RaylibApi& api = fake;
    for (const Case& c : cases) {
        c.call(api);
    }
    // Fatal on failure, because the loop below indexes the log by case number and would run past
    // its end if a call had gone unlogged. It also rules out operations that log more than one
    // entry.
    ASSERT_EQ(fake.calls().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(fake.calls()[i].text(), cases[i].expected) << "operation " << i + 1;
    }
    EXPECT_EQ(hostlib::library_call_count(), library_calls);

    // What the data pointers pointed at travels with the call.
    EXPECT_EQ(fake.last("LoadTextureFromImage").bytes, std::vector<unsigned char>(rgb, rgb + 6));
    EXPECT_EQ(fake.last("UpdateTexture").bytes, std::vector<unsigned char>(rgb, rgb + 6));
    // The count passed was 2, and it means frames: 2 frames of 2 channels at 2 bytes per sample
    // make 8 bytes, the size of the four shorts.
    EXPECT_EQ(fake.last("UpdateAudioStream").bytes.size(), sizeof frames);
    // The call passes no length, so the size has to follow from the uniform type: a vec2 is two
    // floats.
    EXPECT_EQ(fake.last("SetShaderValue").bytes.size(), sizeof uniform);
    EXPECT_EQ(fake.audio_callback(), &nop_callback);
}

// Shows the behaviour that suites get without scripting: readiness follows InitWindow and
// CloseWindow, the screen size follows the last size set, and loads succeed with usable handles.
TEST(FakeRaylib, ModelsAWellBehavedLibraryUntilScripted) {
    FakeRaylibApi fake;
    EXPECT_FALSE(fake.IsWindowReady());
    fake.InitWindow(320, 240, "w");
    EXPECT_TRUE(fake.IsWindowReady());
    EXPECT_EQ(fake.GetScreenWidth(), 320);
    fake.SetWindowSize(640, 480);
    EXPECT_EQ(fake.GetScreenHeight(), 480);
    fake.CloseWindow();
    EXPECT_FALSE(fake.IsWindowReady());

    // The fake keeps a copy of an image's bytes, so the data pointer must lead to 4 * 3 = 12
    // readable bytes at one byte per grayscale pixel. The fake object itself serves as that
    // memory.
    const Texture2D a = fake.LoadTextureFromImage(
        Image{&fake, 4, 3, 1, hostlib::PIXELFORMAT_UNCOMPRESSED_GRAYSCALE});
    const RenderTexture2D b = fake.LoadRenderTexture(8, 8);
    EXPECT_NE(a.id, 0u);
    EXPECT_EQ(a.width, 4);
    // Plain textures and the textures inside render targets do not share ids, so a logged draw can
    // be traced to its source.
    EXPECT_NE(b.texture.id, a.id);
    // A zero side makes the load fail, which shows as id 0.
    EXPECT_EQ(fake.LoadRenderTexture(0, 8).id, 0u);

    const Shader s = fake.LoadShaderFromMemory(nullptr, "x");
    EXPECT_TRUE(fake.IsShaderValid(s));
    EXPECT_FALSE(fake.IsShaderValid(Shader{}));
    const int loc = fake.GetShaderLocation(s, "u_a");
    EXPECT_GE(loc, 0);
    // Locations belong to names: a new name gets a new number, and asking again for an old name
    // returns its first one.
    EXPECT_NE(fake.GetShaderLocation(s, "u_b"), loc);
    EXPECT_EQ(fake.GetShaderLocation(s, "u_a"), loc);

    EXPECT_TRUE(fake.IsAudioStreamValid(fake.LoadAudioStream(65536, 16, 2)));
    const Color c = fake.GetColor(0x11223344);
    EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
}

TEST(FakeRaylib, ScriptedAnswersComeQueuedThenComputedThenFixed) {
    FakeRaylibApi fake;
    // Queued answers are used up one per call and in order. The first two calls therefore get
    // false, and after that the fixed answer true takes over and repeats.
    fake.queue_answer("WindowShouldClose", false);
    fake.queue_answer("WindowShouldClose", false);
    fake.set_answer("WindowShouldClose", true);
    EXPECT_FALSE(fake.WindowShouldClose());
    EXPECT_FALSE(fake.WindowShouldClose());
    EXPECT_TRUE(fake.WindowShouldClose());
    EXPECT_TRUE(fake.WindowShouldClose());

    // The responder receives the call being answered, and number(0) is its first argument, so key
    // 65 reads as down and key 66 does not.
    fake.set_responder("IsKeyDown", [](const test::FakeCall& c) { return c.number(0) == 65; });
    EXPECT_TRUE(fake.IsKeyDown(65));
    EXPECT_FALSE(fake.IsKeyDown(66));

    // Numbers convert to the operation's type.
    fake.set_answer("GetGamepadAxisMovement", 0.5);
    EXPECT_FLOAT_EQ(fake.GetGamepadAxisMovement(0, 0), 0.5f);
    // Operations that return a struct take a whole struct as their answer.
    fake.set_answer("GetMouseDelta", Vector2{3, -4});
    EXPECT_EQ(fake.GetMouseDelta().y, -4);

    fake.clear_answers("WindowShouldClose");
    EXPECT_FALSE(fake.WindowShouldClose());
    // Clearing the answers leaves the log alone: the four scripted calls and the one after
    // clearing add up to 5.
    EXPECT_EQ(fake.count("WindowShouldClose"), 5u);
    EXPECT_EQ(fake.calls_named("IsKeyDown").size(), 2u);
}

TEST(FakeRaylib, ClockMovesOnlyWhenTold) {
    FakeClock clock(1.5);
    // The test reads through the interface, as the backend does, and moves the time through the
    // fake; both names refer to the same object. The times used are exact in binary, so plain
    // equality is enough.
    Clock& c = clock;
    EXPECT_EQ(c.now(), 1.5);
    clock.advance(0.25);
    EXPECT_EQ(c.now(), 1.75);
    clock.set(10);
    EXPECT_EQ(c.now(), 10.0);
    // Only now() counts as a read; advance and set do not.
    EXPECT_EQ(clock.reads(), 3);
}

} // namespace
} // namespace halvane

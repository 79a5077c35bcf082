// The window backend on the recording table: open and close in every outcome,
// the environment switches, audio ownership, pacing, the display-effect record
// and the loading of its fragment programs. Nothing here reaches the real
// host library.
#include "host/backend/raylib_backend_state.hpp"
#include "host/hostlib/testing.hpp"
#include "support/fake_raylib.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace halvane {
namespace {

using test::FakeRaylibApi;

// Notes what the audio teardown sees, to pin the order of close.
class ObservingApi : public FakeRaylibApi {
public:
    // Null until a test points it at the backend's state, and note() drops everything while it is
    // null, so the opens and closes of other tests leave `seen` empty.
    RaylibBackend::State* watched = nullptr;
    std::vector<std::string> seen;

    void StopAudioStream(AudioStream stream) override {
        note("stop");
        FakeRaylibApi::StopAudioStream(stream);
    }
    void UnloadAudioStream(AudioStream stream) override {
        note("unload");
        FakeRaylibApi::UnloadAudioStream(stream);
    }

private:
    // Reads audio_owner and resampler_ready at the moment of the call, before the override
    // forwards to the fake. An entry such as "stop no-owner resampler" therefore tells what had
    // already been torn down when the stream was told to stop.
    void note(const char* what) {
        if (!watched)
            return;
        seen.push_back(std::string(what) + (audio_owner.load() ? " owner" : " no-owner") +
                       (watched->resampler_ready ? " resampler" : " no-resampler"));
    }
};

// The environment belongs to the whole process and open() reads these four variables, so a value
// from the calling shell or an earlier test would change the outcome. A new switch that open()
// reads has to be added here as well.
void clear_env() {
    for (const char* name :
         {"HALVANE_SAFE_INSETS", "HALVANE_LCD_SHADER", "HALVANE_SCREEN", "HALVANE_TOUCH_CONTROLS"})
        unsetenv(name);
}

// Gives each test a closed backend on its own recording table and fake clock, with the environment
// and the resampler's forced failure reset on both sides of the test.
class Backend : public ::testing::Test {
protected:
    void SetUp() override {
        clear_env();
        resampler_fail_init_for_test(false);
    }
    // Closing here is harmless for tests that already closed or never opened, because close() on a
    // closed backend makes no table call. The last check runs after the close, so it also catches
    // a teardown path that goes round the table to the real library.
    void TearDown() override {
        backend.close();
        clear_env();
        resampler_fail_init_for_test(false);
        EXPECT_EQ(hostlib::library_call_count(), 0u);
    }

    RaylibBackend::State& state() { return backend.state_for_test(); }
    BackendStatus open(BackendConfig config = {}) { return backend.open(config); }

    ObservingApi api;
    test::FakeClock clock;
    // Must stay below `api` and `clock`: it holds pointers to both, and members are destroyed in
    // reverse order, so the backend goes first while its table still exists.
    RaylibBackend backend{&api, &clock};
};

// Zero and negative sizes both count as not given: width 0 and height -5 become 240 and 160, and
// scale 0 becomes 1.
TEST_F(Backend, OpenFillsInTheDefaultSizeAndScale) {
    BackendConfig config;
    config.scale = 0;
    config.width = 0;
    config.height = -5;
    const BackendStatus st = open(config);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(st.message, nullptr);
    EXPECT_TRUE(backend.is_open());
    EXPECT_EQ(state().window_scale, 1);
    const std::vector<std::string> names = api.names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "SetConfigFlags");
    EXPECT_EQ(api.calls()[0].number(0), 0x64);
    EXPECT_EQ(api.calls()[1].text(), R"(InitWindow(240, 160, "halvane"))");
    EXPECT_EQ(api.last("SetTargetFPS").number(0), 60);
    // The texture upload holds three bytes per pixel, 240 * 160 * 3 = 115200 in all, so it follows
    // the default size and not the zero and -5 of the config.
    EXPECT_EQ(api.last("LoadTextureFromImage").bytes.size(), 240u * 160 * 3);
}

// Both refusals are decided before the first table call. They differ in what they leave behind:
// the headless request leaves the backend closed, while a second open leaves the running one open.
TEST_F(Backend, RefusedOpensLeaveTheStateAsItWas) {
    BackendConfig headless;
    headless.window_mode = 3;
    BackendStatus st = open(headless);
    EXPECT_EQ(st.code, 5);
    EXPECT_STREQ(st.message, "headless requires the memory platform");
    EXPECT_FALSE(backend.is_open());
    EXPECT_TRUE(api.calls().empty());

    ASSERT_EQ(open().code, 0);
    // Drops the calls of the successful open, so the empty log below speaks for the refused one
    // alone.
    api.clear_log();
    st = open();
    EXPECT_EQ(st.code, 6);
    EXPECT_STREQ(st.message, "backend already open");
    EXPECT_TRUE(backend.is_open());
    EXPECT_TRUE(api.calls().empty());
}

TEST_F(Backend, WindowFailuresCloseAndAllowAReopen) {
    // A queued answer is used up by one call, so the plain open further down succeeds without any
    // cleanup. An answer given with set_answer stays until clear_answers.
    api.queue_answer("IsWindowReady", false);
    ::testing::internal::CaptureStderr();
    BackendStatus st = open();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(st.code, 1);
    EXPECT_STREQ(st.message, "window init failed");
    EXPECT_NE(err.find("raylib_backend: InitWindow(240x160) failed\n"), std::string::npos);
    EXPECT_FALSE(backend.is_open());
    // A window that is not ready ends the open at once, before a texture is attempted.
    EXPECT_EQ(api.count("LoadTextureFromImage"), 0u);

    ASSERT_EQ(open().code, 0);
    backend.close();

    // A zeroed texture has id 0, which stands for a failed load. The log is cleared next, so the
    // CloseWindow counted below cannot come from the close just above.
    api.set_answer("LoadTextureFromImage", Texture2D{});
    api.clear_log();
    ::testing::internal::CaptureStderr();
    st = open();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(st.code, 2);
    EXPECT_STREQ(st.message, "streaming texture failed");
    EXPECT_NE(err.find("raylib_backend: LoadTextureFromImage failed\n"), std::string::npos);
    // The window did come up this time, so the failed open has to close it again before it
    // returns. Without that, the reopen at the end would start with a window left over.
    EXPECT_EQ(api.count("CloseWindow"), 1u);
    EXPECT_FALSE(backend.is_open());
    EXPECT_FALSE(state().texture_valid);

    api.clear_answers("LoadTextureFromImage");
    EXPECT_EQ(open().code, 0);
    EXPECT_TRUE(state().texture_valid);
}

// A closed backend answers false without touching the table. An open one asks IsWindowReady and
// nothing else: no call tries to raise the window, and the message is printed only to report the
// state.
TEST_F(Backend, BringToForegroundOnlyReportsAnOpenReadyWindow) {
    EXPECT_FALSE(backend.bring_to_foreground());
    EXPECT_TRUE(api.calls().empty());
    ASSERT_EQ(open().code, 0);
    api.clear_log();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(backend.bring_to_foreground());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "raylib_backend: already in foreground\n");
    EXPECT_EQ(api.names(), std::vector<std::string>{"IsWindowReady"});
    api.set_answer("IsWindowReady", false);
    EXPECT_FALSE(backend.bring_to_foreground());
}

// The four fields are taken together or not at all. "1,2,3" has three good numbers, yet none of
// them is stored, because the fourth is absent.
TEST_F(Backend, SafeInsetsReadFourIntegersOrNothing) {
    struct Case {
        const char* value;
        int expected[4];
    };
    const Case cases[] = {
        {"-3,10,x,4", {7, 7, 7, 7}},         // two fields only
        {"-3,10,0,4", {0, 10, 0, 4}},        // negatives become 0
        {"1,2,99999999999,4", {7, 7, 7, 7}}, // out of int range
        {"1,2,3", {7, 7, 7, 7}},
        {"5, 6,7,8", {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // 7 is a marker that tells insets left alone from insets written as 0. Without it, a
        // rejected string and a parsed "0" would look the same.
        for (int& inset : state().safe_insets)
            inset = 7;
        setenv("HALVANE_SAFE_INSETS", c.value, 1);
        ASSERT_EQ(open().code, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(state().safe_insets[i], c.expected[i]) << i;
        // Needed in each round, since an open on an open backend is refused with code 6 and would
        // fail the assertion above.
        backend.close();
    }
}

// A value of "0" or "1" pins the LCD effect and later settings cannot move it, while an empty or
// unset variable leaves it free. In the "1" row the effect is on after open and stays on even
// after settings ask for off.
TEST_F(Backend, LcdSwitchFromTheEnvironment) {
    struct Case {
        const char* value; // null: unset
        bool lcd_after_open;
        bool forced;
        bool lcd_after_set_on;
        bool lcd_after_set_off;
    };
    const Case cases[] = {
        {"0", false, true, false, false},
        {"", false, false, true, false},
        {"1", true, true, true, true},
        {nullptr, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("HALVANE_LCD_SHADER", c.value, 1);
        else
            unsetenv("HALVANE_LCD_SHADER");
        state().lcd = true; // never carried into open
        ASSERT_EQ(open().code, 0);
        EXPECT_EQ(state().lcd, c.lcd_after_open);
        EXPECT_EQ(state().lcd_env_forced, c.forced);
        // The program is compiled during open only if the effect starts on, so a plain open costs
        // no shader.
        EXPECT_EQ(state().programs[0].loaded, c.lcd_after_open);
        // Settings are read, changed in one field and written back whole, so the other fields keep
        // their values.
        FxSettings s = backend.fx()->settings();
        s.lcd = true;
        backend.fx()->set_settings(s);
        EXPECT_EQ(state().lcd, c.lcd_after_set_on);
        s.lcd = false;
        backend.fx()->set_settings(s);
        EXPECT_EQ(state().lcd, c.lcd_after_set_off);
        backend.close();
    }
}

// The environment overrides the configured screen, and names are matched with their case:
// "backlit" is known, "Backlit" is not. An unknown name is no error; open succeeds and colours
// pass through raw.
TEST_F(Backend, ScreenProfileFromConfigAndEnvironment) {
    struct Case {
        const char* screen;
        const char* env;
        bool raw;
        int white_red; // table entry 0x7FFF, red byte
    };
    // The raw rows come after the two with a table, so they also prove that the 115200-byte buffer
    // of an earlier round is dropped and not carried over.
    const Case cases[] = {
        {"classic", nullptr, false, 252},
        {"classic", "backlit", false, 248}, // the environment wins
        {nullptr, "Backlit", true, 0},      // unknown: raw
        {"nope", nullptr, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen ? c.screen : "-") + "/" + (c.env ? c.env : "-"));
        if (c.env)
            setenv("HALVANE_SCREEN", c.env, 1);
        else
            unsetenv("HALVANE_SCREEN");
        BackendConfig config;
        config.screen = c.screen;
        ASSERT_EQ(open(config).code, 0);
        ASSERT_NE(state().lcd_table, nullptr);
        // In raw mode the record itself exists but its table pointer is null, so code that looks
        // up colours has to check for that first.
        if (c.raw) {
            EXPECT_TRUE(state().lcd_table->identity);
            EXPECT_EQ(state().lcd_table->table, nullptr);
            EXPECT_TRUE(state().lcd_buffer.empty());
        } else {
            ASSERT_NE(state().lcd_table->table, nullptr);
            // Entries are three bytes wide with red first, so 0x7FFF, the highest 15-bit colour,
            // starts at byte 32767 * 3 = 98301.
            EXPECT_EQ(state().lcd_table->table[0x7FFF * 3], c.white_red);
            EXPECT_EQ(state().lcd_buffer.size(), 240u * 160 * 3);
        }
        backend.close();
    }
}

// An unset variable keeps the preset. An empty one counts as set and turns the controls off,
// unlike the LCD switch, where empty means the same as unset.
TEST_F(Backend, TouchControlsSetThePadVisibility) {
    struct Case {
        const char* value;
        bool preset;
        bool visible;
    };
    const Case cases[] = {
        {"1", false, true},    {"0", true, false},      {"", true, false},
        {nullptr, true, true}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("HALVANE_TOUCH_CONTROLS", c.value, 1);
        else
            unsetenv("HALVANE_TOUCH_CONTROLS");
        state().touch_controls = c.preset;
        // Starts from the opposite of the expected value, so the check passes only if open really
        // writes the field.
        state().pad_visible = !c.visible;
        ASSERT_EQ(open().code, 0);
        EXPECT_EQ(state().pad_visible, c.visible);
        EXPECT_EQ(state().touch_controls, c.visible);
        backend.close();
    }
}

// A plain open claims the device, the stream, the resampler and the process-wide owner slot. The
// other audio tests each take one of these away.
TEST_F(Backend, AudioStartsWithTheWindow) {
    ASSERT_EQ(open().code, 0);
    EXPECT_TRUE(state().audio_active);
    EXPECT_TRUE(state().audio_device_owned);
    EXPECT_TRUE(state().resampler_ready);
    // The scratch buffer has as many entries as the stream buffer has frames. With one channel
    // that covers a full callback of 4096 frames, about 85 ms at 48000 Hz.
    EXPECT_EQ(state().pull_scratch.size(), 4096u);
    EXPECT_EQ(audio_owner.load(), &state());
    EXPECT_EQ(api.last("SetAudioStreamBufferSizeDefault").number(0), 4096);
    EXPECT_EQ(api.last("LoadAudioStream").text().find("LoadAudioStream("), 0u);
    EXPECT_EQ(api.audio_callback(), &audio_pull_callback);
    EXPECT_EQ(api.count("PlayAudioStream"), 1u);
    EXPECT_TRUE(backend.capabilities().flags[3]);
    // The resampler shrinks the rate from 65536 to 48000, so it consumes about 1.37 input samples
    // for each one it puts out.
    EXPECT_EQ(state().resampler.config.input_rate, 65536.0);
    EXPECT_EQ(state().resampler.config.output_rate, 48000.0);
    EXPECT_EQ(state().resampler.config.channels, 1);
    EXPECT_EQ(state().resampler.config.target_latency_ms, 60.0);
    EXPECT_EQ(state().resampler.config.start_latency_ms, 250.0);
}

TEST_F(Backend, AudioDeviceOfSomeoneElseIsLeftAlone) {
    // Stands in for a host program that started the device itself. The backend then finds it
    // ready, makes no stream, says nothing about it and still opens with code 0.
    api.InitAudioDevice();
    api.clear_log();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(open().code, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(api.count("InitAudioDevice"), 0u);
    EXPECT_EQ(api.count("LoadAudioStream"), 0u);
    EXPECT_FALSE(backend.capabilities().flags[3]);
    EXPECT_FALSE(state().audio_device_owned);
    backend.close();
    // Closing follows audio_device_owned: a device the backend did not start is left running for
    // whoever did.
    EXPECT_EQ(api.count("CloseAudioDevice"), 0u);
    EXPECT_TRUE(api.IsAudioDeviceReady());
}

// The two backends use separate tables, so each finds its own device free. What they compete for
// is audio_owner, the one slot shared by the whole process.
TEST_F(Backend, AudioOwnerHeldByAnotherBackend) {
    FakeRaylibApi other_api;
    RaylibBackend other(&other_api, &clock);
    ASSERT_EQ(other.open({}).code, 0);
    ASSERT_EQ(audio_owner.load(), &other.state_for_test());

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(open().code, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "raylib_backend: audio slot held by another backend; opening without audio\n");
    // The slot is tried after the stream has been made, so losing it means stopping and unloading
    // that stream again. Playback is never started, and the window still opens.
    EXPECT_EQ(api.count("StopAudioStream"), 1u);
    EXPECT_EQ(api.count("UnloadAudioStream"), 1u);
    EXPECT_EQ(api.count("PlayAudioStream"), 0u);
    EXPECT_FALSE(state().resampler_ready);
    EXPECT_FALSE(state().audio_active);
    backend.close();
    EXPECT_EQ(audio_owner.load(), &other.state_for_test()); // not ours to release
    other.close();
    EXPECT_EQ(audio_owner.load(), nullptr);
}

// A resampler that cannot start costs the sound but not the window: open returns 0, the stream
// made before it is unloaded, and the owner slot ends up empty for another backend to take.
TEST_F(Backend, ResamplerFailureUnloadsTheStream) {
    resampler_fail_init_for_test(true);
    ASSERT_EQ(open().code, 0);
    EXPECT_EQ(api.count("UnloadAudioStream"), 1u);
    EXPECT_EQ(api.count("PlayAudioStream"), 0u);
    EXPECT_FALSE(state().resampler_ready);
    EXPECT_FALSE(backend.capabilities().flags[3]);
    EXPECT_EQ(audio_owner.load(), nullptr);
}

// The order matters because the stream has a callback. The owner slot is emptied before the stream
// is stopped, and the resampler outlives the unload, so neither disappears from under a stream
// that still exists.
TEST_F(Backend, CloseReleasesTheOwnerThenStreamThenResampler) {
    ASSERT_EQ(open().code, 0);
    // Set after the open, so only calls made by the close are noted.
    api.watched = &state();
    api.clear_log();
    backend.close();
    EXPECT_EQ(api.seen,
              (std::vector<std::string>{"stop no-owner resampler", "unload no-owner resampler"}));
    // The full list in order: audio goes before graphics, and the texture is released while its
    // window still exists. No UnloadShader appears because a default open loads no program.
    EXPECT_EQ(api.names(),
              (std::vector<std::string>{"StopAudioStream", "UnloadAudioStream", "CloseAudioDevice",
                                        "UnloadTexture", "CloseWindow"}));
    EXPECT_FALSE(state().resampler_ready);
    EXPECT_FALSE(backend.is_open());
    api.clear_log();
    backend.close();
    EXPECT_TRUE(api.calls().empty());
}

TEST_F(Backend, CloseOfANeverOpenedBackendCallsNothing) {
    backend.close();
    EXPECT_TRUE(api.calls().empty());
}

// Both backends share one table here, so the second sees the device already running and treats it
// as belonging to someone else. It opens without sound and without a message, since it never gets
// as far as the owner slot.
TEST_F(Backend, SecondBackendOnTheSameDeviceThenAReopenGetsAudio) {
    ASSERT_EQ(open().code, 0);
    RaylibBackend second(&api, &clock);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(second.open({}).code, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(second.capabilities().flags[3]);
    second.close();
    EXPECT_TRUE(api.IsAudioDeviceReady()) << "only the owner closes the device";
    backend.close();
    EXPECT_FALSE(api.IsAudioDeviceReady());
    // With the device closed by its owner, the second backend can start it itself. Having been
    // refused audio once leaves no trace in its state, and the same holds for the first one below.
    ASSERT_EQ(second.open({}).code, 0);
    EXPECT_TRUE(second.capabilities().flags[3]);
    second.close();
    ASSERT_EQ(open().code, 0);
    EXPECT_TRUE(backend.capabilities().flags[3]);
}

// The period is 1000000000 / hz with the fraction dropped: 144 gives 6944444. Rates outside 1 to
// 1000 fall back to the period of 60 Hz.
TEST_F(Backend, RefreshRateSetsThePeriod) {
    struct Case {
        int hz;
        std::uint64_t period;
        bool known;
    };
    const Case cases[] = {
        {0, 16666666, false}, {1001, 16666666, false}, {144, 6944444, true},
        {60, 16666666, true}, {1, 1000000000, true},   {1000, 1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        api.set_answer("GetMonitorRefreshRate", c.hz);
        ASSERT_EQ(open().code, 0);
        EXPECT_EQ(state().frame_period_ns, c.period);
        // The fallback and a true 60 Hz monitor share the period 16666666, so this flag is what
        // tells them apart.
        EXPECT_EQ(backend.capabilities().flags[11], c.known);
        EXPECT_TRUE(state().vsync_paced);
        backend.close();
    }
}

TEST_F(Backend, CapabilitiesFollowTheMonitorCount) {
    ASSERT_EQ(open().code, 0);
    // Index 3 follows the audio start and index 11 a usable refresh rate, so both are true here
    // only because the fake's defaults provide them. Index 9 is false with a single monitor.
    const bool fixed[12] = {true,  false, true, true,  true, false,
                            false, true,  true, false, true, true};
    const BackendCapabilities caps = backend.capabilities();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(caps.flags[i], fixed[i]) << i;
    // Changed after the open and seen at once: the monitor count is asked on each capabilities()
    // call and not kept from open.
    api.set_answer("GetMonitorCount", 2);
    EXPECT_TRUE(backend.capabilities().flags[9]);
}

// Sharp scaling wins when both are requested, and the linear request is cleared in the state, not
// merely overridden.
TEST_F(Backend, LinearAndSharpTogetherGivePointFiltering) {
    BackendConfig config;
    config.linear_filter = true;
    config.sharp_scaling = true;
    ASSERT_EQ(open(config).code, 0);
    // The second argument is raylib's filter number, 0 for point and 1 for bilinear.
    EXPECT_EQ(api.last("SetTextureFilter").number(1), 0);
    EXPECT_TRUE(state().sharp_scaling);
    EXPECT_FALSE(state().linear_filter);
    backend.close();
    config.sharp_scaling = false;
    ASSERT_EQ(open(config).code, 0);
    EXPECT_EQ(api.last("SetTextureFilter").number(1), 1);
}

TEST_F(Backend, WindowModeIsStoredAndNeverLeftOver) {
    BackendConfig config;
    config.window_mode = 2;
    // Mode 2 opens normally and is stored, whereas mode 3 is turned away before anything starts.
    ASSERT_EQ(open(config).code, 0);
    EXPECT_EQ(state().fullscreen_mode, 2);
}

// --- display effects ---------------------------------------------------------

TEST_F(Backend, FxSettingsClampTheirRanges) {
    struct Case {
        const char* name;
        // A pointer to member lets one loop run through all the float fields, so a new range needs
        // just another row.
        float FxSettings::*field;
        float in;
        float stored;
    };
    const float nan = std::nanf("");
    // Each row begins with what the row before stored. "boost nan" follows a stored 3.0 and still
    // gives 1.0, so NaN is replaced by the lower bound and does not keep the old value. Ghosting
    // is a switch and not a range: 0.3 becomes 1.
    const Case cases[] = {
        {"boost low", &FxSettings::boost, 0.5f, 1.0f},
        {"boost high", &FxSettings::boost, 7.0f, 3.0f},
        {"boost nan", &FxSettings::boost, nan, 1.0f},
        {"boost inside", &FxSettings::boost, 2.5f, 2.5f},
        {"dither negative", &FxSettings::dither, -1.0f, 0.0f},
        {"dither high", &FxSettings::dither, 5.0f, 2.0f},
        {"dither nan", &FxSettings::dither, nan, 0.0f},
        {"deband high", &FxSettings::deband, 20.0f, 16.0f},
        {"grid alpha high", &FxSettings::grid_alpha, 1.5f, 1.0f},
        {"grid alpha zero", &FxSettings::grid_alpha, 0.0f, 0.0f},
        {"ghosting", &FxSettings::ghosting, 0.3f, 1.0f},
        {"ghosting off", &FxSettings::ghosting, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend is not open in this test, so settings can be changed and read back without a
        // window.
        FxSettings s = backend.fx()->settings();
        s.*c.field = c.in;
        backend.fx()->set_settings(s);
        EXPECT_EQ(backend.fx()->settings().*c.field, c.stored);
    }
}

TEST_F(Backend, DroppingDitherUnloadsTheOffscreenTargets) {
    ASSERT_EQ(open().code, 0);
    // The targets are filled in by hand, at three times 240x160, to put the state where dithering
    // would have left it without drawing a frame.
    for (RenderTarget* t : {&state().offscreen_a, &state().offscreen_b}) {
        t->target = api.LoadRenderTexture(720, 480);
        t->valid = true;
    }
    api.clear_log();
    FxSettings s = backend.fx()->settings();
    // -1 is clamped to 0, and 0 means dithering is off. The release therefore has to look at the
    // clamped value.
    s.dither = -1.0f;
    backend.fx()->set_settings(s);
    EXPECT_EQ(api.count("UnloadRenderTexture"), 2u);
    EXPECT_FALSE(state().offscreen_a.valid);
    EXPECT_FALSE(state().offscreen_b.valid);
}

// The same rule as in the open configuration, applied to a running window: the filter of the
// existing texture is changed at once, without a reopen.
TEST_F(Backend, SharpScalingTurnsLinearFilteringOff) {
    BackendConfig config;
    config.linear_filter = true;
    ASSERT_EQ(open(config).code, 0);
    api.clear_log();
    FxSettings s = backend.fx()->settings();
    s.sharp_scaling = true;
    backend.fx()->set_settings(s);
    EXPECT_FALSE(state().linear_filter);
    EXPECT_TRUE(state().sharp_scaling);
    EXPECT_EQ(api.last("SetTextureFilter").number(1), 0);
}

// Tests write config.ini into a temporary directory and hand load_settings the directory, not the
// file.
class FxFile : public Backend {
protected:
    void write(const std::string& text) {
        // Binary mode keeps the "\r\n" in the test text as written. The stream is a temporary that
        // closes at the end of the statement, so the text is on disk before the loader reads it.
        std::ofstream(dir.file("config.ini"), std::ios::binary) << text;
    }
    test::TempDir dir;
};

TEST_F(FxFile, VideoSectionKeysApply) {
    // The [Other] section comes first with boost 3, so a loader that ignored sections would have
    // to be caught by other keys; the 2.5 after it must win. The rest covers leading spaces, a
    // trailing "#" remark, a carriage return, mixed case in section, key and value, and "yes" as
    // true. "maybe" leaves edge smoothing off.
    write("[Other]\nlcd_boost = 3\nlcd_shader = on\n"
          "[Video]\n  lcd_boost = 2.5 # brighter\r\nLCD_SHADER=On\nlcd_dither=0.5\n"
          "lcd_deband = 4\nlcd_border = yes\nlcd_grid_alpha = 0.25\nedge_smoothing = maybe\n");
    backend.fx()->load_settings(dir.path().c_str());
    const FxSettings s = backend.fx()->settings();
    EXPECT_EQ(s.boost, 2.5f);
    EXPECT_TRUE(s.lcd);
    EXPECT_EQ(s.dither, 0.5f);
    EXPECT_EQ(s.deband, 4.0f);
    EXPECT_TRUE(s.pixel_grid);
    EXPECT_EQ(s.grid_alpha, 0.25f);
    EXPECT_FALSE(s.edge_smoothing);
}

// A number with anything after it is rejected whole: "2.5x" leaves boost at 1 instead of giving
// 2.5, and an empty value leaves dither at 1 instead of 0.
TEST_F(FxFile, NumbersMustReadWhole) {
    write("[video]\nlcd_boost = 2.5x\nlcd_dither = \n");
    backend.fx()->load_settings(dir.path().c_str());
    EXPECT_EQ(backend.fx()->settings().boost, 1.0f);
    EXPECT_EQ(backend.fx()->settings().dither, 1.0f);
}

TEST_F(FxFile, ALongLineStaysOneLine) {
    // A 512-byte line reader would read the tail as a key line of its own.
    std::string line = "; " + std::string(509, 'x');
    line += "lcd_dither = 0.5";
    line += std::string(600 - line.size(), ' ');
    write("[video]\n" + line + "\nlcd_boost = 2\n");
    backend.fx()->load_settings(dir.path().c_str());
    // Dither still at 1 shows that the tail stayed part of the comment, and boost at 2 that
    // reading picks up again on the next line.
    EXPECT_EQ(backend.fx()->settings().dither, 1.0f);
    EXPECT_EQ(backend.fx()->settings().boost, 2.0f);
}

// A forced LCD skips the whole file, so even the unrelated boost stays at 1. The open has to come
// before the load, because that is when the variable is read.
TEST_F(FxFile, NothingIsReadWhileTheEnvironmentForcesTheLcd) {
    write("[video]\nlcd_boost = 2\n");
    setenv("HALVANE_LCD_SHADER", "0", 1);
    ASSERT_EQ(open().code, 0);
    backend.fx()->load_settings(dir.path().c_str());
    EXPECT_EQ(backend.fx()->settings().boost, 1.0f);
    // A null directory has to be tolerated too, at least while the variable is in force.
    backend.fx()->load_settings(nullptr);
}

TEST_F(FxFile, MissingFileChangesNothing) {
    const FxSettings before = backend.fx()->settings();
    backend.fx()->load_settings(dir.path().c_str());
    const FxSettings after = backend.fx()->settings();
    EXPECT_EQ(after.boost, before.boost);
    EXPECT_EQ(after.lcd, before.lcd);
}

// --- fragment programs ---------------------------------------------------------

TEST_F(Backend, ProgramsLoadOnlyWhileOpenAndReady) {
    // Settings made on a closed backend are kept but compile nothing. The following open acts on
    // them, and the two flags together bring in the LCD and MMPX programs.
    FxSettings s = backend.fx()->settings();
    s.edge_smoothing = true;
    s.pixel_grid = true;
    backend.fx()->set_settings(s);
    EXPECT_EQ(api.count("LoadShaderFromMemory"), 0u);

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(open().code, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("raylib_backend: LCD shader enabled\n"), std::string::npos);
    EXPECT_NE(err.find("raylib_backend: MMPX shader enabled\n"), std::string::npos);
    const std::vector<test::FakeCall> loads = api.calls_named("LoadShaderFromMemory");
    ASSERT_EQ(loads.size(), 2u);
    // The vertex source is null, which makes raylib use its default vertex shader; just the
    // fragment part is supplied.
    EXPECT_EQ(loads[0].args[0], "null");
    EXPECT_NE(loads[0].args[1].find("#version 330"), std::string::npos);
    const ShaderProgram& lcd = state().programs[static_cast<int>(FxProgram::kLcd)];
    EXPECT_TRUE(lcd.loaded);
    for (int loc : lcd.locs)
        EXPECT_GE(loc, 0);
    const ShaderProgram& mmpx = state().programs[static_cast<int>(FxProgram::kMmpx)];
    EXPECT_GE(mmpx.locs[0], 0);
    // -1 is raylib's value for a uniform that was not found. MMPX fills the first slot and leaves
    // the next at -1, while LCD has a location in each of its slots.
    EXPECT_EQ(mmpx.locs[1], -1);

    // Loaded once: a second request compiles nothing.
    load_fx_program(state(), FxProgram::kLcd);
    EXPECT_EQ(api.count("LoadShaderFromMemory"), 2u);

    // The backend is still open here, so this shows that an open state is not enough: a window
    // that is not ready also blocks the load.
    api.set_answer("IsWindowReady", false);
    load_fx_program(state(), FxProgram::kDither);
    EXPECT_EQ(api.count("LoadShaderFromMemory"), 2u);
    api.clear_answers("IsWindowReady");

    api.clear_log();
    backend.close();
    EXPECT_EQ(api.count("UnloadShader"), 2u);
    EXPECT_FALSE(state().programs[static_cast<int>(FxProgram::kLcd)].loaded);
    // Locations are reset along with the program, so a later load cannot be mixed up with numbers
    // from the old one.
    EXPECT_EQ(state().programs[static_cast<int>(FxProgram::kLcd)].locs[0], -1);
}

// A failed compile is not remembered: each request tries again and prints again, and the slot is
// left as if nothing had been loaded.
TEST_F(Backend, ABrokenProgramReportsOnEveryRequest) {
    ASSERT_EQ(open().code, 0);
    api.set_answer("IsShaderValid", false);
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        ::testing::internal::CaptureStderr();
        FxSettings s = backend.fx()->settings();
        s.lcd = true;
        backend.fx()->set_settings(s);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "raylib_backend: LCD shader failed to compile\n");
        const ShaderProgram& lcd = state().programs[static_cast<int>(FxProgram::kLcd)];
        EXPECT_FALSE(lcd.loaded);
        EXPECT_EQ(lcd.shader.id, 0u);
        for (int loc : lcd.locs)
            EXPECT_EQ(loc, -1);
        // Switched off between the rounds, so the second round is a fresh request to turn the
        // effect on.
        s.lcd = false;
        backend.fx()->set_settings(s);
    }
    // Uniforms are not looked up in a program that failed its validity check, and the close below
    // has nothing to unload.
    EXPECT_EQ(api.count("GetShaderLocation"), 0u);
    api.clear_log();
    backend.close();
    EXPECT_EQ(api.count("UnloadShader"), 0u);
}

} // namespace
} // namespace halvane

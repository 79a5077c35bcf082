// A window backend of gmock parts for facade tests: every sub-interface is a
// mock the test reaches through the fake, and the fake says when it is deleted.
#pragma once

#include "host/backend/window_backend.hpp"
#include "host/menu/menu_model.hpp"
#include "host/overlay/host_overlay.hpp"

#include <gmock/gmock.h>

namespace halvane::test {

// Lets a test stand behind code that talks to a WindowBackend. A call either lands on
// FakeBackend's own mocked methods or goes through an accessor to one of its member parts. Video,
// audio, input, overlay and menu are strict mocks, so a call without an expectation fails the
// test; expectations must be set before the code under test runs. Effects are kept as plain data
// to be read afterwards. FakeBackend itself is not strict, so an unexpected open or close on it
// only draws a gmock warning unless the test wraps it.
class MockVideo : public Video {
public:
    MOCK_METHOD(void, present_frame, (const std::uint8_t*, int, int, bool), (override));
    MOCK_METHOD(void, present_frame_at, (const std::uint8_t*, int, int, std::uint64_t), (override));
    // The mock leaves the vector and both sizes untouched unless the test gives it an action that
    // fills them. The same goes for window_size and surface_size.
    MOCK_METHOD(bool, copy_last_frame, (std::vector<std::uint8_t>&, int*, int*), (override));
    MOCK_METHOD(float, display_refresh_hz, (), (override));
    MOCK_METHOD(bool, window_size, (int*, int*), (override));
    MOCK_METHOD(void, surface_size, (int*, int*), (override));
    MOCK_METHOD(bool, set_surface_size, (int, int), (override));
    MOCK_METHOD(void, set_title, (const char*), (override));
    MOCK_METHOD(int, window_scale, (), (override));
    MOCK_METHOD(void, step_window_scale, (int), (override));
    MOCK_METHOD(void, set_linear_filter, (bool), (override));
    MOCK_METHOD(bool, linear_filter, (), (override));
    MOCK_METHOD(void, set_adaptive_view, (bool), (override));
    MOCK_METHOD(void, set_view_margins, (int, int, int, int), (override));
    MOCK_METHOD(void, set_fullscreen_mode, (int), (override));
    MOCK_METHOD(int, fullscreen_mode, (), (override));
    MOCK_METHOD(float, px_per_mm, (), (override));
    MOCK_METHOD(void, set_view_flag, (bool), (override));
    MOCK_METHOD(void, set_show_fps, (bool), (override));
    MOCK_METHOD(bool, show_fps, (), (override));
};

// Without an action the getters return gmock's defaults, volume 0 and enabled false, whatever was
// passed to the setters. A test that needs a value to stick has to arrange it.
class MockAudio : public Audio {
public:
    MOCK_METHOD(BackendStatus, claim, (), (override));
    MOCK_METHOD(void, release, (), (override));
    MOCK_METHOD(void, submit_samples, (const std::int16_t*, std::size_t, std::uint32_t),
                (override));
    MOCK_METHOD(void, set_volume, (int), (override));
    MOCK_METHOD(int, volume, (), (override));
    MOCK_METHOD(void, set_enabled, (bool), (override));
    MOCK_METHOD(bool, enabled, (), (override));
};

class MockInput : public Input {
public:
    // The frame is an out parameter, so a test that wants key presses needs an action that writes
    // to it.
    MOCK_METHOD(void, poll, (InputFrame*), (override));
    MOCK_METHOD(void, configure, (const char*, bool, int), (override));
    // Returns null unless the test sets an action, as gmock does for pointers.
    MOCK_METHOD(const KeyTable*, key_table, (), (override));
    MOCK_METHOD(bool, assist_tools, (), (override));
    MOCK_METHOD(int, fast_forward_multiplier, (), (override));
    MOCK_METHOD(void, set_fast_forward_multiplier, (int), (override));
    MOCK_METHOD(bool, gamepad_present, (), (override));
    MOCK_METHOD(bool, has_dual_motor, (), (override));
    MOCK_METHOD(void, vibrate, (float, float, unsigned), (override));
    MOCK_METHOD(void, rumble, (int, float), (override));
};

// Effects as a plain record, so a test sees exactly which fields a setter changed.
class RecordingFx : public Fx {
public:
    // Open to the test, which can fill it before a call and compare it field by field after.
    FxSettings value;
    // Counted apart from writes, so a test can tell a setting that was only changed from one that
    // was also committed.
    int commits = 0;
    int writes = 0;
    // Keeps the pointer, not a copy of the text, so the caller's string must still exist when the
    // test reads it. Null means no load, or a load with null.
    const char* loaded_from = nullptr;
    // Returns a copy: changing it has no effect here until it is passed back through set_settings.
    FxSettings settings() override { return value; }
    void set_settings(const FxSettings& s) override {
        // Replaces the whole record, so a setter that builds a fresh FxSettings instead of editing
        // the current one shows up as lost fields.
        value = s;
        ++writes;
    }
    void commit() override { ++commits; }
    void load_settings(const char* config_dir) override { loaded_from = config_dir; }
};

// The draw callback is a plain function pointer, so a test can save the argument and call it with
// an overlay of its own.
class MockOverlay : public Overlay {
public:
    MOCK_METHOD(void, set_draw_callback, (void (*)(HostOverlay&)), (override));
    MOCK_METHOD(void, set_touch_policy, (const TouchPolicy&), (override));
    MOCK_METHOD(void, load_touch_settings, (const char*), (override));
    MOCK_METHOD(void, set_pad_visible, (bool), (override));
    MOCK_METHOD(bool, pad_visible, (), (override));
};

// The model and pointer come in by reference, so a test that inspects them after the call should
// copy them in its action.
class MockMenu : public Menu {
public:
    MOCK_METHOD(bool, available, (), (override));
    MOCK_METHOD(MenuNavResult, frame, (const MenuModel&, const MenuPointer&), (override));
};

class FakeBackend : public WindowBackend {
public:
    explicit FakeBackend(bool* deleted = nullptr) : deleted_(deleted) {
        // Sets an answer, not an expectation: open gives a default BackendStatus, but nothing
        // requires it to be called.
        ON_CALL(*this, open(::testing::_)).WillByDefault(::testing::Return(BackendStatus{}));
    }
    // The flag is set before the members are destroyed, so it is already true when the strict
    // mocks check their expectations in their own destructors.
    ~FakeBackend() override {
        if (deleted_)
            *deleted_ = true;
    }
    MOCK_METHOD(BackendStatus, open, (const BackendConfig&), (override));
    MOCK_METHOD(void, close, (), (override));
    MOCK_METHOD(bool, is_open, (), (override));
    MOCK_METHOD(BackendCapabilities, capabilities, (), (override));
    MOCK_METHOD(HostFrameInput, poll_frame_input, (), (override));
    MOCK_METHOD(bool, reserved_query_a, (), (override));
    MOCK_METHOD(bool, reserved_query_b, (), (override));
    MOCK_METHOD(bool, bring_to_foreground, (), (override));
    // The accessors return addresses of members. They are not mocked or counted, never give null,
    // and the pointers are valid only while the fake lives.
    Video* video() override { return &video_mock; }
    Audio* audio() override { return &audio_mock; }
    Input* input() override { return &input_mock; }
    Fx* fx() override { return &fx_record; }
    Overlay* overlay() override { return &overlay_mock; }
    Menu* menu() override { return &menu_mock; }

    ::testing::StrictMock<MockVideo> video_mock;
    ::testing::StrictMock<MockAudio> audio_mock;
    ::testing::StrictMock<MockInput> input_mock;
    RecordingFx fx_record;
    ::testing::StrictMock<MockOverlay> overlay_mock;
    ::testing::StrictMock<MockMenu> menu_mock;

private:
    // Belongs to the test and must outlive the fake, which writes to it while being destroyed.
    // Null means nobody wants to be told.
    bool* deleted_;
};

} // namespace halvane::test

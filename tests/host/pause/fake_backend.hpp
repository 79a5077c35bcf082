// A window backend for the pause menu's tests: its sub-interfaces hold plain
// values, log every write, and clamp or refuse values the way a real backend
// may, so a test sees whether the menu shows what the backend reports.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "host/backend/window_backend.hpp"
#include "host/menu/menu_model.hpp"
#include "host/overlay/host_overlay.hpp"

namespace halvane::test {

// Stands in for a window backend by keeping its state in one plain struct that tests can set and
// read directly. The fake sub-interfaces hold a reference to that struct, so a value written
// through one of them is at once visible to the others and to the test. Setters that change a
// setting first add a line to the write log and then store, clamp or ignore the value, so the log
// shows what was asked for and the fields show what came of it. Much of the remaining interface
// has empty bodies or fixed answers.
struct FakeValues {
    // The lambda is there because a single array element cannot be set in a plain default
    // initializer; the other flags keep the defaults of BackendCapabilities.
    BackendCapabilities caps = [] {
        BackendCapabilities c;
        c.flags[4] = true;
        return c;
    }();
    // Video
    int fullscreen = 0;
    int scale = 3;
    bool linear = false;
    bool refuse_linear = false; // set_linear_filter changes nothing
    bool fps = false;
    int surface_w = 240, surface_h = 160;
    // 600 / 240 and 400 / 160 are both 2.5, so the window is no whole multiple of the surface.
    int window_w = 600, window_h = 400; // sharp scaling engages here
    bool window_known = true;
    // Audio, Input, Fx
    bool audio_on = true;
    int volume = 80;
    int ff = 4;
    FxSettings fx;
    // Menu: what the next frame answers, and what frames saw.
    MenuNavResult frame_result;
    int frames = 0;
    // Only the addresses of frame()'s arguments, nothing is copied. They serve to check which
    // objects were passed and must not be read through once those are gone.
    const MenuModel* framed_model = nullptr;
    const MenuPointer* framed_pointer = nullptr;

    std::vector<std::string> writes;
    // Entries look like "set_volume 80"; a bool arrives as 0 or 1, for instance "set_show_fps 1".
    void log(const std::string& call, int arg) {
        writes.push_back(call + " " + std::to_string(arg));
    }
};

class FakeVideo : public Video {
public:
    explicit FakeVideo(FakeValues& v) : v_(v) {}
    void present_frame(const std::uint8_t*, int, int, bool) override {}
    void present_frame_at(const std::uint8_t*, int, int, std::uint64_t) override {}
    bool copy_last_frame(std::vector<std::uint8_t>&, int*, int*) override { return false; }
    float display_refresh_hz() override { return 60.0f; }
    // Both sizes are written even when window_known is false, so a caller has to go by the return
    // value. Neither pointer may be null.
    bool window_size(int* w, int* h) override {
        *w = v_.window_w;
        *h = v_.window_h;
        return v_.window_known;
    }
    void surface_size(int* w, int* h) override {
        *w = v_.surface_w;
        *h = v_.surface_h;
    }
    bool set_surface_size(int, int) override { return false; }
    void set_title(const char*) override {}
    int window_scale() override { return v_.scale; }
    // Outside windowed mode the scale snaps back.
    void step_window_scale(int delta) override {
        // Logged before the mode and the limits are looked at. At scale 8 a step of 1 leaves the
        // scale at 8 but still adds "step_window_scale 1".
        v_.log("step_window_scale", delta);
        if (v_.fullscreen == 0)
            v_.scale = std::clamp(v_.scale + delta, 1, 8);
    }
    // Linear filtering switches sharp scaling off, as the real backend does.
    void set_linear_filter(bool on) override {
        v_.log("set_linear_filter", on);
        // A refusal comes after the log entry and leaves sharp_scaling alone too, so the request
        // can be seen while the reported state stays as it was.
        if (v_.refuse_linear)
            return;
        v_.linear = on;
        // One way only: switching the filter off again does not bring sharp_scaling back.
        if (on)
            v_.fx.sharp_scaling = false;
    }
    bool linear_filter() override { return v_.linear; }
    void set_adaptive_view(bool) override {}
    void set_view_margins(int, int, int, int) override {}
    void set_fullscreen_mode(int mode) override {
        v_.log("set_fullscreen_mode", mode);
        v_.fullscreen = mode;
    }
    int fullscreen_mode() override { return v_.fullscreen; }
    float px_per_mm() override { return 4.0f; }
    void set_view_flag(bool) override {}
    void set_show_fps(bool on) override {
        v_.log("set_show_fps", on);
        v_.fps = on;
    }
    bool show_fps() override { return v_.fps; }

private:
    FakeValues& v_;
};

class FakeAudio : public Audio {
public:
    explicit FakeAudio(FakeValues& v) : v_(v) {}
    BackendStatus claim() override { return {}; }
    void release() override {}
    void submit_samples(const std::int16_t*, std::size_t, std::uint32_t) override {}
    void set_volume(int percent) override {
        v_.log("set_volume", percent);
        // The log holds the request and the field the result: 120 is logged as 120 and stored as
        // 100.
        v_.volume = std::clamp(percent, 0, 100);
    }
    int volume() override { return v_.volume; }
    void set_enabled(bool on) override {
        v_.log("set_enabled", on);
        v_.audio_on = on;
    }
    bool enabled() override { return v_.audio_on; }

private:
    FakeValues& v_;
};

class FakeInput : public Input {
public:
    explicit FakeInput(FakeValues& v) : v_(v) {}
    void poll(InputFrame*) override {}
    void configure(const char*, bool, int) override {}
    const KeyTable* key_table() override { return nullptr; }
    bool assist_tools() override { return true; }
    int fast_forward_multiplier() override { return v_.ff; }
    void set_fast_forward_multiplier(int m) override {
        v_.log("set_fast_forward_multiplier", m);
        // Held to 2 to 10, so a request for 1 reads back as 2.
        v_.ff = std::clamp(m, 2, 10);
    }
    bool gamepad_present() override { return false; }
    bool has_dual_motor() override { return false; }
    void vibrate(float, float, unsigned) override {}
    void rumble(int, float) override {}

private:
    FakeValues& v_;
};

class FakeFx : public Fx {
public:
    explicit FakeFx(FakeValues& v) : v_(v) {}
    FxSettings settings() override { return v_.fx; }
    void set_settings(const FxSettings& s) override {
        // Pushed directly, since log() would need a number; the entry is the bare name with
        // nothing after it. The settings are then replaced as a whole, without a look at the
        // linear filter.
        v_.writes.push_back("set_settings");
        v_.fx = s;
    }
    void commit() override {}
    void load_settings(const char*) override {}

private:
    FakeValues& v_;
};

class FakeMenu : public Menu {
public:
    explicit FakeMenu(FakeValues& v) : v_(v) {}
    bool available() override { return true; }
    MenuNavResult frame(const MenuModel& model, const MenuPointer& pointer) override {
        ++v_.frames;
        v_.framed_model = &model;
        v_.framed_pointer = &pointer;
        // The prepared answer counts for one frame. It is reset before returning, so the next
        // frame gets a default result unless the test sets a new one, and a single key press is
        // not repeated.
        const MenuNavResult r = v_.frame_result;
        v_.frame_result = MenuNavResult{};
        return r;
    }

private:
    FakeValues& v_;
};

class FakeBackend : public WindowBackend {
public:
    // Has to stay declared above the sub-interfaces: members are built in declaration order, and
    // each fake below binds a reference to it.
    FakeValues v;

    BackendStatus open(const BackendConfig&) override { return {}; }
    void close() override {}
    // True without a call to open(), so a test can use the backend as soon as it is constructed.
    bool is_open() override { return true; }
    BackendCapabilities capabilities() override { return v.caps; }
    Video* video() override { return &video_; }
    Audio* audio() override { return &audio_; }
    Input* input() override { return &input_; }
    Fx* fx() override { return &fx_; }
    Overlay* overlay() override { return &overlay_; }
    Menu* menu() override { return &menu_; }
    HostFrameInput poll_frame_input() override { return {}; }
    bool reserved_query_a() override { return false; }
    bool reserved_query_b() override { return false; }
    bool bring_to_foreground() override { return false; }

private:
    FakeVideo video_{v};
    FakeAudio audio_{v};
    FakeInput input_{v};
    FakeFx fx_{v};
    // The plain base class, not a recording fake, so drawing through it leaves no trace in v.
    Overlay overlay_;
    FakeMenu menu_{v};
};

} // namespace halvane::test

// Frames presented by the backend on a real window in a virtual X server, read
// back from the window's back buffer just before EndDrawing swaps it away.
// Read-backs are listed with rows from the top.
#include "host/backend/forwarding_raylib.hpp"
#include "host/backend/raylib_backend_state.hpp"
#include "host/hostlib/testing.hpp"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace halvane {
namespace {

// Keeps what the window holds at each EndDrawing.
class ReadBackApi : public test::ForwardingRaylibApi {
public:
    ReadBackApi() : ForwardingRaylibApi(*default_raylib_api()) {}

    // The picture needs no sound: a device that looks taken keeps the backend
    // from starting the audio library (whose session-bus lookups never free).
    bool IsAudioDeviceReady() override { return true; }

    void EndDrawing() override {
        hostlib::flush_drawing();
        width = GetScreenWidth();
        height = GetScreenHeight();
        std::vector<unsigned char> raw(std::size_t(width) * height * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        rgb.assign(std::size_t(width) * height * 3, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(std::size_t(y) * width + x) * 3 + c] =
                        raw[(std::size_t(height - 1 - y) * width + x) * 4 + c];
        ForwardingRaylibApi::EndDrawing();
    }

    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows from the top
};

std::vector<std::uint8_t> pattern(int w, int h) {
    std::vector<std::uint8_t> f(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &f[(std::size_t(y) * w + x) * 3];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y * 3 + (x >> 8) * 128);
            p[2] = std::uint8_t(x * 5 + y * 11);
        }
    }
    return f;
}

class VideoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HALVANE_LCD_SHADER", "HALVANE_SCREEN"})
            unsetenv(name);
    }
    void TearDown() override { backend.close(); }

    void open(int w, int h, int scale, float dither) {
        BackendConfig config;
        config.width = w;
        config.height = h;
        config.scale = scale;
        ASSERT_EQ(backend.open(config).code, 0);
        FxSettings s = backend.fx()->settings();
        s.dither = dither;
        backend.fx()->set_settings(s);
    }

    // The window shows `frame` enlarged by `k` at (x0, y0), within `tolerance`.
    void expect_enlarged(const std::vector<std::uint8_t>& frame, int w, int h, int k, int x0,
                         int y0, int tolerance) {
        ASSERT_GE(api.width, x0 + k * w);
        ASSERT_GE(api.height, y0 + k * h);
        int failures = 0;
        for (int y = 0; y < k * h && failures < 10; ++y) {
            for (int x = 0; x < k * w && failures < 10; ++x) {
                const std::uint8_t* want = &frame[(std::size_t(y / k) * w + x / k) * 3];
                const std::uint8_t* got = &api.rgb[(std::size_t(y0 + y) * api.width + x0 + x) * 3];
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(int(got[c]) - int(want[c])) > tolerance) {
                        ADD_FAILURE() << "window (" << x0 + x << ", " << y0 + y << ") channel " << c
                                      << ": got " << int(got[c]) << ", want " << int(want[c]);
                        ++failures;
                        break;
                    }
                }
            }
        }
    }

    ReadBackApi api;
    RaylibBackend backend{&api, nullptr};
};

TEST_F(VideoWindow, ExactDoubleSize) {
    open(240, 160, 2, 0.0f);
    const std::vector<std::uint8_t> frame = pattern(240, 160);
    backend.video()->present_frame(frame.data(), 240, 160, true);
    ASSERT_EQ(api.width, 480);
    ASSERT_EQ(api.height, 320);
    expect_enlarged(frame, 240, 160, 2, 0, 0, 0);
}

TEST_F(VideoWindow, DitheredStaysUprightAndClose) {
    open(240, 160, 2, 1.0f);
    const std::vector<std::uint8_t> frame = pattern(240, 160);
    backend.video()->present_frame(frame.data(), 240, 160, true);
    ASSERT_TRUE(backend.state_for_test().offscreen_a.valid) << "the dither pass ran";
    expect_enlarged(frame, 240, 160, 2, 0, 0, 4);
}

TEST_F(VideoWindow, WideFrameIsNotSheared) {
    // 855 bytes a row: not a multiple of four.
    open(285, 160, 2, 0.0f);
    const std::vector<std::uint8_t> frame = pattern(285, 160);
    backend.video()->present_frame(frame.data(), 285, 160, true);
    ASSERT_EQ(api.width, 570);
    expect_enlarged(frame, 285, 160, 2, 0, 0, 0);
}

TEST_F(VideoWindow, MarginsShowTheWindowColour) {
    // The 570 x 320 window keeps its size when the surface narrows to 240.
    open(285, 160, 2, 0.0f);
    ASSERT_TRUE(backend.video()->set_surface_size(240, 160));
    const std::vector<std::uint8_t> frame = pattern(240, 160);
    backend.video()->present_frame(frame.data(), 240, 160, true);
    ASSERT_EQ(api.width, 570);
    expect_enlarged(frame, 240, 160, 2, 45, 0, 0);
    for (int x : {0, 44, 525, 569}) {
        for (int y : {0, 160, 319}) {
            const std::uint8_t* p = &api.rgb[(std::size_t(y) * 570 + x) * 3];
            EXPECT_EQ(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                          std::to_string(p[2]),
                      "0,7,11")
                << "at " << x << ", " << y;
        }
    }
}

} // namespace
} // namespace halvane

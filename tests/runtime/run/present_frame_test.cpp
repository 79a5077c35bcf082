// The windowed present callback on an open facade over a fake backend, a
// real picture chip and sound chip, and a host frame service that only
// counts; frame interpolation's pieces on small frames; the phase records.
#include "runtime/run/present_frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/clock.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/frame_dump.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/input_replay.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/run/view_geometry.hpp"
#include "runtime/window/fake_backend.hpp"
#include "runtime/window/frame_pacer.hpp"
#include "runtime/window/host_window.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::NiceMock;

// Time moves a millisecond at every yield, so a paced wait ends.
class SteppingClock final : public platform::Clock {
public:
    std::uint64_t now_ns() override { return now; }
    // Jumps to the deadline without waiting in real time; the maximum keeps the clock from running
    // backwards when the deadline has already passed.
    void sleep_until_ns(std::uint64_t deadline) override { now = std::max(now, deadline); }
    void yield() override { now += 1000000; }
    std::uint64_t now = 1000000000;
};

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_window_reset_for_test();
        // Opening the window is what runs the factory and sets fake, so it has to come before the
        // expectations below, which use that pointer.
        ASSERT_TRUE(host_window_open(w, 3, 240, 160, "t", nullptr, false, false, false, false));
        EXPECT_CALL(fake->video_mock, set_view_flag(_)).Times(AnyNumber());
        EXPECT_CALL(fake->video_mock, present_frame(_, _, _, _))
            .Times(AnyNumber())
            .WillRepeatedly([this](const std::uint8_t* f, int width, int height, bool fresh) {
                // Records the machine's frame number and not a call count, so a test can tell
                // which frames were shown and which were skipped.
                presents.push_back(ppu->frame_count);
                // Copied at three bytes per pixel, because the callback may reuse its buffer
                // before the test compares the picture.
                last_shown.assign(f, f + std::size_t(width) * std::size_t(height) * 3);
                shown_width = width;
                EXPECT_TRUE(fresh);
            });
        EXPECT_CALL(fake->audio_mock, submit_samples(_, _, _))
            .Times(AnyNumber())
            .WillRepeatedly([this](const std::int16_t* s, std::size_t n, std::uint32_t rate) {
                // Batches are joined into one stream to compare the sound as a whole, while rates
                // gets one entry per batch and so also counts the batches.
                audio.insert(audio.end(), s, s + n);
                rates.push_back(rate);
            });
        // Minus one means no limit, so the callback asks to stop only when a test sets a limit, a
        // stop flag or a dump range.
        config.frames = -1;
        request.options = &options;
        view.request = &request;
        view.window = &w;
        view.options = &options;
        view.fixed_width = &fixed_width;
        view.adaptive = &adaptive;
        view.config = &config;
        view.ppu = ppu.get();
        view.bus = bus.get();
        view.frame = &frame;
        view.touch_has_window = true;

        // The context mostly points at the fixture's own members, so a test can change fast,
        // multiplier or stop after SetUp and the next callback sees it.
        c.ppu = ppu.get();
        c.bus = bus.get();
        c.presented = &presented;
        c.phases = &phases;
        c.fast_forward = &fast;
        c.fast_forward_multiplier = &multiplier;
        c.interp_have_previous = &have_previous;
        c.view = &view;
        c.frame = &frame;
        c.window = &w;
        c.dumps = &dumps;
        c.frames_presented = &frames_presented;
        c.config = &config;
        c.stop = &stop;
        c.replay = &replay;
        c.frame_service = [this] { ++services; };
        published(0x5A);
    }
    void TearDown() override {
        // InterpolationTest installs a clock that is its own member. The default clock is put back
        // here, before the fixture and that clock are destroyed.
        platform::set_default_clock(nullptr);
        host_window_reset_for_test();
    }

    // A finished frame in the chip's presentation buffer.
    void published(std::uint8_t value) {
        ppu->present_buffer.assign(ppu->frame_bytes(), value);
        ppu->frame_ready = 1;
    }
    // The callback compares this number with presented to tell a new frame from a handled one, so
    // repeating a number tests the repeat path. The result is true when the run should stop.
    bool vblank(std::uint64_t frame) {
        ppu->frame_count = frame;
        return present_frame_callback(c);
    }
    void sound(std::uint32_t rate, std::size_t count) {
        // The GBA runs at 2^24 cycles a second, so 32768 Hz is 512 cycles per sample and 262144 Hz
        // is 64. The rates used here divide evenly, so the window should be told exactly the same
        // rate.
        bus->apu.cycles_per_sample = (1u << 24) / rate;
        // The ramp starts again every 3,000 samples, which does not line up with batches of 2,048,
        // so a lost, repeated or swapped batch changes the compared values.
        for (std::size_t i = 0; i < count; ++i)
            bus->apu.push_output_sample(static_cast<std::int16_t>(i % 3000));
    }

    // Borrowed: the factory gives ownership of the backend to the window and keeps this pointer
    // for setting expectations, so it must not be used once the window has let the backend go.
    test::FakeBackend* fake = nullptr;
    HostWindow w{[this](HostWindow&, int, int, int) {
        auto made = std::make_unique<NiceMock<test::FakeBackend>>();
        fake = made.get();
        return made;
    }};
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    RunOptions options;
    LaunchConfig config;
    ViewModeState request;
    std::int32_t fixed_width = 0;
    bool adaptive = false;
    ResizeView view;
    std::vector<std::uint8_t> frame;
    std::uint64_t presented = 0;
    FramePhaseRing phases;
    bool fast = false;
    std::int32_t multiplier = 4;
    bool have_previous = false;
    FrameDumps dumps;
    std::int32_t frames_presented = 0;
    bool stop = false;
    InputReplay replay;
    int services = 0;
    PresentContext c;

    std::vector<std::uint64_t> presents;
    std::vector<std::uint8_t> last_shown;
    int shown_width = 0;
    std::vector<std::int16_t> audio;
    std::vector<std::uint32_t> rates;
};

TEST_F(PresentTest, HandledFrameCountDoesNothing) {
    presented = 7;
    sound(32768, 100);
    // The stop flag is answered even for a frame already handled; otherwise a stop request would
    // wait for the next new frame.
    stop = true;
    EXPECT_TRUE(vblank(7));
    stop = false;
    EXPECT_FALSE(vblank(7));
    EXPECT_TRUE(presents.empty());
    EXPECT_TRUE(audio.empty());
    EXPECT_EQ(services, 0);
    EXPECT_EQ(frames_presented, 0);
}

TEST_F(PresentTest, AFramesSoundReachesTheWindowWhole) {
    struct Case {
        std::uint32_t rate;
        // A GBA frame lasts 280,896 cycles, so 64 cycles per sample gives 4,389 samples, 128 gives
        // 2,194 and 512 gives 548. The last case is not a frame's worth but exactly one full
        // batch, the edge where an empty second batch could slip in.
        std::size_t count;
    } cases[] = {{262144, 4389}, {131072, 2194}, {32768, 548}, {65536, 2048}};
    std::uint64_t frame = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        audio.clear();
        rates.clear();
        sound(k.rate, k.count);
        vblank(++frame);
        ASSERT_EQ(audio.size(), k.count);
        for (std::size_t i = 0; i < k.count; ++i)
            ASSERT_EQ(audio[i], static_cast<std::int16_t>(i % 3000)) << "sample " << i;
        for (std::uint32_t r : rates)
            EXPECT_EQ(r, k.rate);
        // Division rounded up: 4,389 samples need 3 batches, 2,194 need 2, and both 548 and 2,048
        // need 1.
        EXPECT_EQ(rates.size(), (k.count + 2047) / 2048) << "batches of 2,048";
        EXPECT_EQ(bus->apu.ring_read, bus->apu.ring_write) << "the chip is empty";
    }
}

TEST_F(PresentTest, FastForwardShowsOneFrameInNWithoutSound) {
    fast = true;
    multiplier = 4;
    // Sound is queued for every frame, also the skipped ones. The frame service is expected on all
    // 12 frames, while only 4, 8 and 12 are presented.
    for (std::uint64_t f = 1; f <= 12; ++f) {
        sound(32768, 548);
        vblank(f);
        EXPECT_EQ(presented, f) << "skipped frames are handled too";
    }
    EXPECT_EQ(presents, (std::vector<std::uint64_t>{4, 8, 12}));
    EXPECT_EQ(services, 12);
    EXPECT_TRUE(audio.empty());
    EXPECT_EQ(bus->apu.ring_read, bus->apu.ring_write) << "dropped, not kept";
    EXPECT_EQ(frames_presented, 3);
}

// The limit counts presented frames, not machine frames: with every second one shown, the third is
// frame 6. Frame 7 is skipped but still answers true, because the count stays at the limit.
TEST_F(PresentTest, FrameLimitStopsAtTheThirdPresentedFrame) {
    config.frames = 3;
    fast = true;
    multiplier = 2;
    std::vector<bool> answers;
    for (std::uint64_t f = 1; f <= 7; ++f)
        answers.push_back(vblank(f));
    // Presented: 2, 4, 6.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, false, true, true}));
    EXPECT_EQ(frames_presented, 3);
}

TEST_F(PresentTest, ReadyFrameIsCopiedAnythingElseRendered) {
    std::vector<std::uint8_t> rendered;
    take_view_picture(*ppu, *bus, rendered, true);
    // The copied and the rendered picture must differ, or the checks below could not tell which of
    // the two was shown.
    ASSERT_NE(rendered, std::vector<std::uint8_t>(rendered.size(), 0x5A));

    vblank(1);
    EXPECT_EQ(last_shown, std::vector<std::uint8_t>(240 * 160 * 3, 0x5A));
    // With no finished frame marked ready, the callback has to render the picture itself from the
    // chip and the bus.
    ppu->frame_ready = 0;
    vblank(2);
    EXPECT_EQ(last_shown, rendered);

    // A new geometry renders at its own size whatever the chip published.
    published(0x5A);
    adaptive = true;
    options.max_resize_width = 448;
    EXPECT_CALL(fake->video_mock, window_size(_, _)).WillRepeatedly([](int* ww, int* wh) {
        *ww = 1280;
        *wh = 720;
        return true;
    });
    // A 1280 x 720 window at 160 lines gives 160 * 1280 / 720 = 284.4, cut to 284 and below the
    // limit of 448. The 44 extra columns make a margin of 22 on each side.
    EXPECT_CALL(fake->video_mock, set_surface_size(284, 160)).WillOnce(::testing::Return(true));
    EXPECT_CALL(fake->video_mock, set_view_margins(22, 0, 22, 0));
    ::testing::internal::CaptureStderr();
    vblank(3);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown_width, 284);
    take_view_picture(*ppu, *bus, rendered, true);
    EXPECT_EQ(last_shown, rendered);
}

TEST_F(PresentTest, DueDumpsAreWrittenAfterPresentingAndTheLastStops) {
    test::TempDir dir;
    dumps.dir = dir.path();
    // Starting at 2 with a count of 2 covers frames 2 and 3, so frame 1 writes no file and frame
    // 3, the last one, asks the run to stop.
    dumps.first = 2;
    dumps.count = 2;
    EXPECT_FALSE(vblank(1));
    EXPECT_FALSE(vblank(2));
    EXPECT_TRUE(test::file_exists(dir.file("f_000002.png")));
    EXPECT_TRUE(vblank(3)) << "the last dump";
    EXPECT_TRUE(test::file_exists(dir.file("f_000003.png")));
    EXPECT_FALSE(test::file_exists(dir.file("f_000001.png")));
}

TEST_F(PresentTest, LoopDumpsASkippedFrameAsTheWindowShowsIt) {
    test::TempDir dir;
    dumps.dir = dir.path();
    fast = true;
    multiplier = 4;
    ppu->frame_count = 1;
    EXPECT_FALSE(present_frame_callback(c, true)) << "nothing shown yet: no dump";
    EXPECT_FALSE(test::file_exists(dir.file("f_000001.png")));
    // Only frames 1, 4 and 5 are passed in, yet 4 is shown: the skipping goes by the frame number,
    // not by the number of calls. Frame 5 is skipped and dumps the picture still on show, so the
    // two files are equal.
    ppu->frame_count = 4;
    present_frame_callback(c, true);
    ppu->frame_count = 5;
    present_frame_callback(c, true);
    EXPECT_EQ(presents, (std::vector<std::uint64_t>{4}));
    EXPECT_TRUE(test::file_exists(dir.file("f_000004.png")));
    EXPECT_TRUE(test::file_exists(dir.file("f_000005.png")));
    EXPECT_EQ(test::read_file(dir.file("f_000004.png")), test::read_file(dir.file("f_000005.png")));
}

TEST_F(PresentTest, ReplayedKeysFollowTheFrame) {
    // Each event is a frame number and the key register from then on. GBA keys read 0 when held,
    // so 0x3FE is bit 0 down and 0x3FD bit 1. Frame 2 has no event and keeps the keys of frame 1.
    replay.events = {{1, 0x3FE}, {3, 0x3FD}};
    replay.active = true;
    vblank(1);
    EXPECT_EQ(bus->io.host_keys, 0x3FE);
    vblank(2);
    EXPECT_EQ(bus->io.host_keys, 0x3FE);
    vblank(3);
    EXPECT_EQ(bus->io.host_keys, 0x3FD);
}

// Interpolation on a 240 x 160 view whose left half changes between frames.
class InterpolationTest : public PresentTest {
protected:
    void SetUp() override {
        // The base fixture comes first: it opens the window, which sets fake, and fills the
        // context that gets the pacer below.
        PresentTest::SetUp();
        // Installed before the pacer starts, so that paced waits run on stepped time and not on
        // the real clock.
        platform::set_default_clock(&clock);
        pacer.start(FramePacer::kGbaFrameHz);
        c.pacer = &pacer;
        fake->fx_record.value.frame_interp = true;
    }
    // Writes a background's two scroll registers, low byte first: horizontal at 0x10 + 4 * bg and
    // vertical two bytes later. For background 1 these are 0x14 and 0x16.
    void scroll(int bg, int x, int y) {
        bus->io.regs[0x10 + 4 * bg] = static_cast<std::uint8_t>(x);
        bus->io.regs[0x11 + 4 * bg] = static_cast<std::uint8_t>(x >> 8);
        bus->io.regs[0x12 + 4 * bg] = static_cast<std::uint8_t>(y);
        bus->io.regs[0x13 + 4 * bg] = static_cast<std::uint8_t>(y >> 8);
    }
    // A picture with a moving left half and a still right half.
    void picture(std::uint8_t seed) {
        ppu->present_buffer.assign(ppu->frame_bytes(), 0x40);
        // Another seed changes every byte of the left half, wrapping at 256. Going from seed 0 to
        // 50 moves each by 50 or 206, far above the mean of 1 that counts as a change, even with
        // half the view still.
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 120; ++x)
                for (int k = 0; k < 3; ++k)
                    ppu->present_buffer[(std::size_t(y) * 240 + x) * 3 + k] =
                        static_cast<std::uint8_t>(seed + x * 7 + y);
        ppu->frame_ready = 1;
    }

    SteppingClock clock;
    FramePacer pacer;
};

TEST_F(InterpolationTest, MovingPictureGetsAHalfShiftedFrame) {
    picture(0);
    vblank(1);
    EXPECT_TRUE(have_previous);
    EXPECT_FALSE(c.interp.have_shifted) << "nothing to compare with yet";
    // Both backgrounds move by the same amount, which gives one clear motion of +1; the two that
    // stay at 0 do not spoil it.
    scroll(0, 1, 0);
    scroll(1, 1, 0);
    picture(50);
    vblank(2);
    ASSERT_TRUE(c.interp.have_shifted);
    std::vector<std::uint8_t> expected(frame.size());
    // The shift has the opposite sign to the scroll. Scrolling by +1 moves the picture one pixel
    // left, so half a pixel back to the right puts it midway between the two frames.
    rgb24_half_shift(frame.data(), expected.data(), 240, 160, -1, 0);
    for (int y = 0; y < 160; ++y) // the still half stays where it is
        for (int x = 120; x < 240; ++x)
            for (int k = 0; k < 3; ++k) {
                const std::size_t i = (std::size_t(y) * 240 + x) * 3 + k;
                // Pixels equal in both frames must not be blended. Without this copy, column 120
                // would take in part of the moving column 119.
                expected[i] = frame[i];
            }
    EXPECT_EQ(c.interp.shifted, expected);
    // The frame just shown becomes the one that the next VBlank is compared with.
    EXPECT_EQ(c.interp.previous, frame);
}

TEST_F(InterpolationTest, NoIntermediateFrame) {
    struct Case {
        const char* what;
        std::uint64_t next_frame; // 3 = a missed VBlank
        int bg1_x;                // BG0 moves by 1
        std::uint8_t seed;        // 0: the picture did not change
    } cases[] = {
        {"a missed VBlank", 3, 1, 50},
        {"two backgrounds moving apart", 2, 2, 50},
        {"an unchanged picture", 2, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cases share one fixture, so the handled count, the history and the scroll offsets
        // are put back; otherwise frame 1 would be taken as already handled.
        presented = 0;
        have_previous = false;
        bus->io.regs[0x10] = bus->io.regs[0x14] = 0;
        picture(0);
        vblank(1);
        scroll(0, 1, 0);
        scroll(1, k.bg1_x, 0);
        picture(k.seed);
        vblank(k.next_frame);
        EXPECT_FALSE(c.interp.have_shifted);
        // Even without a frame in between, the newest picture is kept, so interpolation can start
        // again at the next VBlank.
        EXPECT_TRUE(have_previous);
    }
}

TEST_F(InterpolationTest, FastForwardForgetsThePreviousFrame) {
    picture(0);
    vblank(1);
    ASSERT_TRUE(have_previous);
    fast = true;
    multiplier = 2;
    // Frame 2 is one that fast forward at 2 does show, so the history is dropped even on presented
    // frames.
    vblank(2);
    EXPECT_FALSE(have_previous);
}

TEST(ScrollMotion, EstimateOverTheFourBackgrounds) {
    using Regs = std::array<std::uint8_t, 16>;
    // Packs offsets in register order, horizontal then vertical for each background, low byte
    // first. Backgrounds not listed stay at 0.
    const auto regs = [](std::initializer_list<int> values) {
        Regs r{};
        int i = 0;
        for (int v : values) {
            r[2 * i] = static_cast<std::uint8_t>(v);
            r[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            ++i;
        }
        return r;
    };
    // Scroll offsets have 9 bits and wrap at 512, so 511 to 0 is a step of +1 and not -511. The
    // bits above are masked off: 0xFE05 counts as 5, and moving to 6 is again +1.
    struct Case {
        const char* what;
        Regs previous, current;
        bool moved;
        int dx, dy;
    } cases[] = {
        {"two move alike, one still", regs({10, 5, 20, 5, 30, 5}), regs({11, 5, 21, 5, 30, 5}),
         true, 1, 0},
        {"two move apart", regs({10, 0, 20, 0}), regs({11, 0, 22, 0}), false, 0, 0},
        {"511 to 0", regs({511, 0}), regs({0, 0}), true, 1, 0},
        {"0 to 511", regs({0, 0}), regs({511, 0}), true, -1, 0},
        {"high bits ignored", regs({0xFE00 | 5, 0}), regs({6, 0}), true, 1, 0},
        {"vertical", regs({0, 0, 0, 0, 0, 0, 7, 300}), regs({0, 0, 0, 0, 0, 0, 7, 298}), true, 0,
         -2},
        {"nothing moved", regs({1, 2, 3, 4}), regs({1, 2, 3, 4}), false, 0, 0},
    };
    for (const Case& k : cases) {
        // Preset to a value that no case expects, so a result that was never written fails the
        // check. The outputs are compared only where motion was found.
        int dx = 99;
        int dy = 99;
        EXPECT_EQ(estimate_scroll_motion(k.previous, k.current, &dx, &dy), k.moved) << k.what;
        if (k.moved) {
            EXPECT_EQ(dx, k.dx) << k.what;
            EXPECT_EQ(dy, k.dy) << k.what;
        }
    }
}

TEST(ScrollMotion, MeanDifferenceBelowOneIsNoChange) {
    std::vector<std::uint8_t> a(8 * 8 * 3, 100);
    std::vector<std::uint8_t> b = a;
    EXPECT_FALSE(frames_differ(a.data(), b.data(), 8, 8));
    b[3] = 200; // column 1: not sampled
    EXPECT_FALSE(frames_differ(a.data(), b.data(), 8, 8));
    // Samples at (0,0), (4,0), (0,4), (4,4): 12 channels; 11 in total is below 1.0.
    b[0] = 111;
    EXPECT_FALSE(frames_differ(a.data(), b.data(), 8, 8));
    // A difference of 12 over 12 channels is a mean of exactly 1.0, which already counts as a
    // change.
    b[0] = 112;
    EXPECT_TRUE(frames_differ(a.data(), b.data(), 8, 8));
    EXPECT_FALSE(frames_differ(a.data(), b.data(), 0, 0)) << "no samples";
}

TEST(HalfShift, ResamplesByHalfPixels) {
    // 4 x 2, one channel value per pixel repeated over R, G, B.
    const std::uint8_t px[2][4] = {{10, 20, 31, 40}, {50, 60, 70, 81}};
    std::vector<std::uint8_t> src;
    for (const auto& row : px)
        for (std::uint8_t v : row)
            src.insert(src.end(), {v, v, v});
    const auto shifted = [&](int w, int h, int sx, int sy) {
        // Filled with 0xEE, 238 in decimal, so bytes that the shift leaves alone can be
        // recognised; the case without rows expects the whole buffer unchanged.
        std::vector<std::uint8_t> dst(src.size(), 0xEE);
        rgb24_half_shift(src.data(), dst.data(), w, h, sx, sy);
        std::vector<int> out;
        for (std::size_t i = 0; i < dst.size(); i += 3) {
            EXPECT_TRUE(dst[i] == dst[i + 1] && dst[i] == dst[i + 2]);
            out.push_back(dst[i]);
        }
        return out;
    };
    // Shifts are in half pixels, so 2 is a whole one. Halves round up: 20 and 31 give 26. A shift
    // both ways mixes four pixels: (10 + 20 + 50 + 60 + 2) / 4 = 35.
    struct Case {
        const char* what;
        int w, h, sx, sy;
        std::vector<int> expected;
    } cases[] = {
        {"no shift copies", 4, 2, 0, 0, {10, 20, 31, 40, 50, 60, 70, 81}},
        // (2a + 2b + 2) / 4; the last column is copied.
        {"right", 4, 2, 1, 0, {15, 26, 36, 40, 55, 65, 76, 81}},
        {"left", 4, 2, -1, 0, {10, 15, 26, 36, 50, 55, 65, 76}},
        // Row 0 mixes with row 1; the last row is copied.
        {"down", 4, 2, 0, 1, {30, 40, 51, 61, 50, 60, 70, 81}},
        {"both", 4, 2, 1, 1, {35, 45, 56, 61, 55, 65, 76, 81}},
        {"a whole pixel", 4, 2, 2, 0, {20, 31, 40, 40, 60, 70, 81, 81}},
        // One pixel wide: 8 rows of one pixel each.
        {"one wide, down", 1, 8, 0, 1, {15, 26, 36, 45, 55, 65, 76, 81}},
        {"one wide, right", 1, 8, 1, 0, {10, 20, 31, 40, 50, 60, 70, 81}},
        {"no rows", 4, 0, 1, 1, {238, 238, 238, 238, 238, 238, 238, 238}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(shifted(k.w, k.h, k.sx, k.sy), k.expected) << k.what;
}

// The callback's six stamps reach the diagnostics ring as its phases.
TEST(FramePhases, DurationsInMicroseconds) {
    FramePhaseRing ring;
    ring.enable("");
    ring.record(4, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 2'000'000);
    // The steps between neighbouring stamps are 1,000, -999, 3,000, 0 and 6,500 nanoseconds, which
    // appear in the middle of the row as 1, 0, 3, 0 and 6.
    ring.record(5, 2'000'999, 2'001'999, 2'001'000, 2'004'000, 2'004'000, 2'010'500);
    const std::string csv = ring.csv();
    // The leading line break ties the match to the start of a row, so a 5 inside another column is
    // not taken for the frame number.
    const std::size_t at = csv.find("\n5,");
    ASSERT_NE(at, std::string::npos) << csv.substr(0, 200);
    EXPECT_EQ(csv.substr(at + 1, csv.find('\n', at + 1) - at - 1), "5,0,1,0,3,0,6,0")
        << "truncated to microseconds; a stamp not after the earlier one gives 0";
}

} // namespace
} // namespace halvane

// The host frame service on an open facade over a fake backend, a live
// machine, a temporary directory beside the "ROM" and a script of window input.
#include "runtime/run/host_frame_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "host/menu/menu_model.hpp"
#include "platform/durable_file.hpp"
#include "remote/observe_hooks.hpp"
#include "remote/touch/touch_state.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/input_automation.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/state/battery_save.hpp"
#include "runtime/state/snapshot.hpp"
#include "runtime/state/state_machine.hpp"
#include "runtime/window/fake_backend.hpp"
#include "runtime/window/frame_pacer.hpp"
#include "runtime/window/host_window.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using test::file_exists;
using test::read_file;
using test::TempDir;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::HasSubstr;
using ::testing::NiceMock;
using ::testing::Return;

// The keypad is active low, so 0x3FF means that all ten keys are up. Tests start from this and set
// only the inputs they are about.
HostFrameInput released() {
    HostFrameInput in;
    in.keys = 0x3FF;
    in.raw_keys = 0x3FF;
    return in;
}

std::string text_of(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// The hook takes no argument, so its answer sits in a global that a test sets and SetUp clears.
bool g_game_fast = false;
bool game_fast_forward() {
    return g_game_fast;
}

// Wires a service to a machine, a menu, a pacer and a mocked window. A test sets the frame count
// and the input, calls pass for one run of the service, then looks at the machine, the files and
// the printed lines.
class FrameService : public ::testing::Test {
protected:
    void SetUp() override {
        host_window_reset_for_test();
        // Opening the window runs the factory of w, which sets fake. The mock setup below uses
        // fake, so it has to come after.
        ASSERT_TRUE(host_window_open(w, 3, 240, 160, "t", nullptr, false, false, false, false));
        config.window = 1;
        config.rom_path = dir.file("game.gba");
        // Saving and loading find the machine through this global. It points into m, so TearDown
        // empties it before m is destroyed.
        snapshot_sources_template() = m.sources();
        g_solar_override_index = -1;
        g_solar_level_provider = nullptr;
        g_game_fast = false;
        TouchState::instance().reset();
        // The tests read -1 as "not restarted": a value other than -1 after a pass shows that the
        // service set the pacer going again.
        pacer.next_deadline_ns = -1;
        menu.save_slot = 1;
        menu.prev_keys = 0x3FF;

        // Each poll takes one queued input. Once the queue is empty the window reports that
        // nothing is pressed.
        ON_CALL(*fake, poll_frame_input()).WillByDefault([this] {
            if (script.empty())
                return released();
            HostFrameInput in = script.front();
            script.pop_front();
            return in;
        });
        // The lambda reads the member on each call, so a test can switch the tools off and on
        // between passes.
        EXPECT_CALL(fake->input_mock, assist_tools()).Times(AnyNumber()).WillRepeatedly([this] {
            return assist_tools;
        });
        EXPECT_CALL(fake->input_mock, fast_forward_multiplier())
            .Times(AnyNumber())
            .WillRepeatedly(Return(4));

        s.config = &config;
        s.options = &options;
        s.window = &w;
        s.menu = &menu;
        s.menu_backend = fake;
        s.bus = m.bus.get();
        s.ppu = m.ppu.get();
        s.pacer = &pacer;
        s.flush = &flush;
        s.input = &input;
        s.presented_frame = &m.presented;
        s.stop = &stop;
        s.terminated_with_suspend = &kept;
        s.rewind = make_rewind_ring(60, 15);
    }
    // Takes back the process-wide settings, the write fault included, so that a test that ended
    // early does not affect the next one.
    void TearDown() override {
        platform::set_durable_step_fault_for_tests(nullptr);
        snapshot_sources_template() = SnapshotSources{};
        g_solar_override_index = -1;
        host_window_reset_for_test();
    }

    // One pass with `in` as the window's input; what it printed on stdout.
    std::string pass(HostFrameInput in = released()) {
        // The input joins the end of the queue. The queue is empty between passes, so this pass
        // gets exactly `in`.
        script.push_back(in);
        ::testing::internal::CaptureStdout();
        host_frame_service(s);
        return ::testing::internal::GetCapturedStdout();
    }
    // pass captures stdout inside this capture of stderr, and its text is dropped here.
    std::string pass_err(HostFrameInput in = released()) {
        ::testing::internal::CaptureStderr();
        pass(in);
        return ::testing::internal::GetCapturedStderr();
    }
    std::string slot_path(int slot) { return config.rom_path + ".state" + std::to_string(slot); }

    TempDir dir;
    test::StateMachine m;
    LaunchConfig config;
    RunOptions options;
    test::FakeBackend* fake = nullptr;
    // The window owns the backend and fake is only a borrowed pointer to it, good until the window
    // is closed or reset.
    HostWindow w{[this](HostWindow&, int, int, int) {
        auto made = std::make_unique<NiceMock<test::FakeBackend>>();
        fake = made.get();
        return made;
    }};
    MenuModel menu{};
    FramePacer pacer;
    // Its initializer uses m and config, so both must be declared before it.
    BatterySaveFlush flush{m.bus.get(), &config, {}};
    InputAutomation input;
    bool stop = false;
    bool kept = false;
    bool assist_tools = true;
    std::deque<HostFrameInput> script;
    // Holds pointers to the members above. Being declared last, it is destroyed first.
    HostFrameService s;
};

// The window is not even polled, so the quit and the save in the input go unseen and the host keys
// keep the pattern 0x155.
TEST_F(FrameService, WithoutTheWindowFlagNothingHappens) {
    config.window = 0;
    EXPECT_CALL(*fake, poll_frame_input()).Times(0);
    EXPECT_CALL(fake->input_mock, assist_tools()).Times(0);
    m.bus->io.set_host_keys(0x155);
    HostFrameInput in = released();
    in.quit = 1;
    in.save_slot = 3;
    EXPECT_EQ(pass(in), "");
    EXPECT_FALSE(stop);
    EXPECT_EQ(m.bus->io.host_keys, 0x155);
    EXPECT_TRUE(s.rewind.entries.empty());
    EXPECT_EQ(s.assist_pump, 0u);
    EXPECT_FALSE(file_exists(slot_path(3)));
}

TEST_F(FrameService, GateWithAssistToolsOffDropsSlotsFastForwardAndCapture) {
    options.assist_gated = 1;
    options.fast_forward_active = game_fast_forward;
    g_game_fast = true;
    s.menu_available = true;
    EXPECT_CALL(fake->menu_mock, frame(_, _)).WillRepeatedly(Return(MenuNavResult{}));
    // Asks for everything at once: a load of slot 2 from the menu, then a save to slot 3, fast
    // forward and a rewind from the window. Running the same request twice leaves the assist tools
    // as the only difference.
    const auto run = [&] {
        menu.load_request = 2;
        HostFrameInput in = released();
        in.save_slot = 3;
        in.fast_forward = 1;
        in.rewind = 1;
        return pass_err(in);
    };

    assist_tools = false;
    EXPECT_EQ(run(), ""); // not even the rewind's not-ready line
    EXPECT_EQ(menu.load_request, 0) << "the menu's request is taken, then dropped";
    EXPECT_FALSE(file_exists(slot_path(3)));
    EXPECT_FALSE(s.fast_forward_active) << "the game's own toggle included";
    EXPECT_TRUE(s.rewind.entries.empty());

    assist_tools = true;
    // Slot 2 has no file, so the failure line proves that the load was tried this time.
    EXPECT_THAT(run(), HasSubstr("savestate load (slot 2) failed"));
    EXPECT_TRUE(file_exists(slot_path(3)));
    EXPECT_TRUE(s.fast_forward_active);
    EXPECT_EQ(s.rewind.entries.size(), 1u);
}

TEST_F(FrameService, RingCapacityFollowsSecondsAndInterval) {
    struct Case {
        std::uint8_t seconds, interval;
        std::size_t capacity;
        // The capacity is the number of frames, at 60 a second, divided by the interval and
        // rounded up, plus one. For 2 seconds every 7 frames that is 120 / 7, rounded up to 18,
        // plus 1 = 19. Zero seconds turn the ring off, and an interval of 0 counts as 1, which
        // gives 61 entries for one second.
        std::uint64_t step;
    } cases[] = {{0, 15, 0, 15}, {1, 15, 5, 15}, {1, 0, 61, 1}, {2, 7, 19, 7}};
    for (const Case& c : cases) {
        const RewindRing ring = make_rewind_ring(c.seconds, c.interval);
        EXPECT_EQ(ring.capacity, c.capacity) << int{c.seconds} << "s / " << int{c.interval};
        EXPECT_EQ(ring.interval, c.step);
    }
}

TEST_F(FrameService, RewindAtFiftyLoadsFrameZeroAndDropsTheNewer) {
    // Captures fall at 0, 15, 30 and 45. Frames 7 and 44 come before the next one is due and add
    // nothing.
    for (std::uint64_t frame : {0, 7, 15, 30, 44, 45}) {
        m.ppu->frame_count = frame;
        pass();
    }
    ASSERT_EQ(s.rewind.entries.size(), 4u);
    EXPECT_EQ(s.rewind.entries.back().frame, 45u);
    const std::uint64_t epoch = g_runtime_state_epoch;
    const int commits = fake->fx_record.commits;
    // At frame 50 no entry is 60 frames old yet, so the oldest one, frame 0, is loaded.
    m.ppu->frame_count = 50;
    m.presented = 50;
    HostFrameInput in = released();
    in.rewind = 1;
    EXPECT_EQ(pass(in), "rewind_loaded frame=0\n");
    EXPECT_EQ(m.ppu->frame_count, 0u);
    ASSERT_EQ(s.rewind.entries.size(), 1u);
    EXPECT_EQ(s.rewind.entries.front().frame, 0u);
    // The next capture is counted from the loaded frame: 0 + 15.
    EXPECT_EQ(s.rewind.next_capture, 15u);
    EXPECT_EQ(m.presented, 0u);
    EXPECT_EQ(g_runtime_state_epoch, epoch + 1);
    EXPECT_EQ(s.host_loop_marker, ~std::uint64_t{0}) << "the loaded frame counts as new";
    EXPECT_EQ(fake->fx_record.commits, commits + 1);
    EXPECT_NE(pacer.next_deadline_ns, -1);
}

TEST_F(FrameService, RewindTakesTheNewestEntryAMinuteOld) {
    struct Case {
        std::uint64_t now, loaded;
        std::size_t kept;
    } cases[] = {{100, 30, 3}, {105, 45, 4}, {59, 0, 1}};
    // The rewind takes the newest entry that is at least 60 frames old. At 100 the limit is frame
    // 40, so 30 is loaded; at 105 it is 45, and an entry exactly at the limit counts. At 59
    // nothing is old enough and the oldest entry serves. The loaded entry stays in the ring and
    // the newer ones go.
    for (const Case& c : cases) {
        s.rewind = make_rewind_ring(60, 15);
        for (std::uint64_t frame : {0, 15, 30, 45}) {
            m.ppu->frame_count = frame;
            pass();
        }
        m.ppu->frame_count = c.now;
        HostFrameInput in = released();
        in.rewind = 1;
        EXPECT_EQ(pass(in), "rewind_loaded frame=" + std::to_string(c.loaded) + "\n");
        EXPECT_EQ(s.rewind.entries.size(), c.kept) << "at " << c.now;
        EXPECT_EQ(s.rewind.entries.back().frame, c.loaded);
    }
}

TEST_F(FrameService, RingDropsItsOldestPastCapacity) {
    s.rewind = make_rewind_ring(1, 15); // 5 entries
    // Steps of 5 capture at 0, 15, 30 and on to 90, seven in all. With room for five, the entries
    // for 0 and 15 are dropped.
    for (std::uint64_t frame = 0; frame <= 100; frame += 5) {
        m.ppu->frame_count = frame;
        pass();
    }
    ASSERT_EQ(s.rewind.entries.size(), 5u);
    EXPECT_EQ(s.rewind.entries.front().frame, 30u);
    EXPECT_EQ(s.rewind.entries.back().frame, 90u);
}

TEST_F(FrameService, RewindWithoutHistorySaysSo) {
    HostFrameInput in = released();
    in.rewind = 1;
    s.rewind = make_rewind_ring(0, 15); // rewind off: nothing is ever captured
    EXPECT_EQ(pass_err(in), "[halvane:runtime] rewind history is not ready yet\n");
}

TEST_F(FrameService, FailedRewindKeepsTheRingAndTheMachine) {
    // At frame 40 no entry is 60 frames old, so the rewind picks this oldest one. Its four bytes
    // are too short for a state, and the load fails.
    s.rewind.entries.push_back({0, {'G', 'B', 'A', 'S'}});
    s.rewind.entries.push_back({30, {}});
    // Puts the next capture far off, so the count of two entries cannot change through a capture
    // in this pass.
    s.rewind.next_capture = 1000;
    m.disturb(3);
    m.ppu->frame_count = 40;
    const std::string before = m.digest();
    HostFrameInput in = released();
    in.rewind = 1;
    EXPECT_THAT(pass_err(in), ::testing::StartsWith("[halvane:runtime] rewind failed: snapshot: "));
    EXPECT_EQ(s.rewind.entries.size(), 2u);
    EXPECT_EQ(m.digest(), before);
}

TEST_F(FrameService, SlotSaveThenLoadRestoresAndEmptiesTheRing) {
    m.disturb(5);
    m.ppu->frame_count = 120;
    m.presented = 120; // what a load sets it to
    g_runtime_clk = 0;
    // Makes a capture due in the same pass as the save, so that the later load has an entry to
    // throw away.
    s.rewind.next_capture = 120;
    HostFrameInput save = released();
    save.save_slot = 3;
    EXPECT_EQ(pass(save), "savestate_saved slot=3 path=\"" + slot_path(3) + "\"\n");
    EXPECT_STREQ(menu.message_title, "State saved");
    EXPECT_STREQ(menu.message_detail, "Slot 3");
    ASSERT_TRUE(file_exists(dir.file("game.gba.state3")));
    const std::string saved = m.digest();
    ASSERT_EQ(s.rewind.entries.size(), 1u);

    m.disturb(6);
    m.ppu->frame_count = 200;
    g_cpu.R[15] = 0x08000124;
    const std::vector<std::uint8_t> file = read_file(slot_path(3));
    HostFrameInput load = released();
    load.load_slot = 3;
    // The expected line is built after the pass because it prints the program counter that the
    // load has restored, not the 0x08000124 set above.
    const std::string out = pass(load);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "savestate_loaded slot=3 path=\"%s\" pc=0x%08x frame=120\n", slot_path(3).c_str(),
                  static_cast<unsigned>(g_cpu.R[15]));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(m.digest(), saved);
    EXPECT_STREQ(menu.message_title, "State loaded");
    EXPECT_STREQ(menu.message_detail, "Slot 3");
    EXPECT_NE(pacer.next_deadline_ns, -1);
    EXPECT_TRUE(s.rewind.entries.empty());
    // The capture is due at the loaded frame itself, 120, not an interval later.
    EXPECT_EQ(s.rewind.next_capture, 120u);

    HostFrameInput rewind = released();
    rewind.rewind = 1;
    m.ppu->frame_count = 100; // below the next capture: the ring stays empty
    EXPECT_EQ(pass_err(rewind), "[halvane:runtime] rewind history is not ready yet\n");
}

TEST_F(FrameService, CorruptSlotLeavesTheMachineAsItWas) {
    // Begins with the letters of a state but ends after ten bytes, so the load gets as far as
    // parsing and fails there.
    test::write_file(slot_path(3), {'G', 'B', 'A', 'S', 2, 0, 0, 0, 9, 9});
    m.disturb(8);
    const std::string before = m.digest();
    pacer.next_deadline_ns = 77;
    HostFrameInput load = released();
    load.load_slot = 3;
    const std::string err = pass_err(load);
    EXPECT_THAT(err, HasSubstr("[halvane:runtime] savestate load (slot 3) failed: snapshot: "));
    EXPECT_STREQ(menu.message_title, "State load failed");
    EXPECT_THAT(err, HasSubstr(menu.message_detail));
    EXPECT_EQ(m.digest(), before);
    // 77 is an arbitrary deadline. A failed load must not restart the pacer.
    EXPECT_EQ(pacer.next_deadline_ns, 77);
}

TEST_F(FrameService, BackgroundWritesTheSuspendStateAndComesBack) {
    // The window's answer decides the case. If it comes back, the marker is removed and the pacer
    // restarts. If not, the run stops and the marker stays, holding the frame number.
    struct Case {
        bool foreground;
        bool marker_after, stop;
    } cases[] = {{true, false, false}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foreground ? "foreground again" : "stays away");
        stop = false;
        kept = false;
        pacer.next_deadline_ns = -1;
        m.ppu->frame_count = 321;
        EXPECT_CALL(*fake, bring_to_foreground()).WillOnce(Return(c.foreground));
        HostFrameInput in = released();
        in.went_background = 1;
        const std::string state = config.rom_path + ".suspend.state";
        const std::string marker = config.rom_path + ".suspend.pending";
        EXPECT_EQ(pass_err(in), "[halvane:runtime] entering background: save=flushed "
                                "suspend_state=" +
                                    state + "\n");
        EXPECT_TRUE(file_exists(state));
        EXPECT_EQ(file_exists(marker), c.marker_after);
        if (c.marker_after) {
            EXPECT_EQ(text_of(marker), "321\n");
        }
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(pacer.next_deadline_ns != -1, c.foreground);
        EXPECT_FALSE(kept) << "only a terminate keeps the marker";
        // Removes both files so that the second case cannot pass on what the first one left.
        std::remove(state.c_str());
        std::remove(marker.c_str());
    }
}

// Read-only: every durable write in the directory fails at its open.
int read_only(platform::DurableStep step, const std::string&) {
    return step == platform::DurableStep::kOpen ? EROFS : 0;
}
// Refuses only the marker's temporary file. The state itself is written, which shows that a state
// without its marker does not count as kept.
int marker_refused(platform::DurableStep step, const std::string& tmp) {
    return step == platform::DurableStep::kOpen && tmp.find(".suspend.pending") != std::string::npos
               ? ENOSPC
               : 0;
}

TEST_F(FrameService, TerminateKeepsTheSuspendOnlyWhenItWasWritten) {
    const std::string state = config.rom_path + ".suspend.state";
    const std::string marker = config.rom_path + ".suspend.pending";
    struct Case {
        const char* name;
        platform::DurableStepFault fault;
        std::string line_start;
        bool kept;
    } cases[] = {
        {"written", nullptr, "suspend_state=" + state + "\n", true},
        {"read-only", read_only,
         "suspend_state=FAILED snapshot: cannot open for write: " + state + ".tmp\n", false},
        {"marker refused", marker_refused, "suspend_state=FAILED ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the opposite value, so the check below can pass only if the service wrote
        // the flag.
        kept = !c.kept;
        m.ppu->frame_count = 9;
        platform::set_durable_step_fault_for_tests(c.fault);
        HostFrameInput in = released();
        in.terminating = 1;
        const std::string err = pass_err(in);
        // The fault is global, so it is cleared straight after the pass, before the checks and the
        // next case.
        platform::set_durable_step_fault_for_tests(nullptr);
        EXPECT_THAT(err, ::testing::StartsWith("[halvane:runtime] terminating: save=flushed " +
                                               c.line_start));
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(file_exists(marker), c.kept);
        if (c.kept) {
            EXPECT_EQ(text_of(marker), "9\n");
        }
        EXPECT_FALSE(stop) << "a terminate event does not stop the run by itself";
        std::remove(state.c_str());
        std::remove(marker.c_str());
    }
}

TEST_F(FrameService, SolarOverrideWalksTheNineLevels) {
    m.bus->solar.setup(true);
    const auto press = [&](bool brighter, bool dimmer, bool live = false) {
        HostFrameInput in = released();
        in.solar_brighter = brighter;
        in.solar_dimmer = dimmer;
        in.solar_live = live;
        return pass(in);
    };
    const std::string tail = " (override; SolarLive releases)\n";
    // The index runs from 0 to 8, is printed as 1 to 9, and is -1 without an override. From -1 the
    // brighter key enters at the dark end, index 0, and further down the dimmer key enters at the
    // bright end, index 8.
    EXPECT_EQ(press(true, false), "solar_level=1/9 brightness=0" + tail);
    EXPECT_EQ(press(true, false), "solar_level=2/9 brightness=8" + tail);
    EXPECT_EQ(press(true, true), "") << "both at once do nothing";
    EXPECT_EQ(press(false, false, true), "solar_override=off (no provider, sensor dark)\n");
    EXPECT_EQ(g_solar_override_index, -1);
    EXPECT_EQ(press(false, true), "solar_level=9/9 brightness=159" + tail);
    // Ten presses are more than the nine levels, so this shows that the index stops at 8 and does
    // not wrap. The next loop does the same at 0.
    for (int i = 0; i < 10; ++i)
        press(true, false);
    EXPECT_EQ(g_solar_override_index, 8);
    for (int i = 0; i < 10; ++i)
        press(false, true);
    EXPECT_EQ(press(false, true), "solar_level=1/9 brightness=0" + tail);
    // With a provider set, releasing the override prints the other message, because the level then
    // comes from the game.
    g_solar_level_provider = [] { return std::uint8_t{50}; };
    EXPECT_EQ(press(false, false, true), "solar_override=off (game provider resumes)\n");

    m.bus->solar.setup(false);
    EXPECT_EQ(press(true, false), "") << "no sensor, no override";
}

TEST_F(FrameService, TiltIsScaledAndClampedBeforeConversion) {
    // With the sensitivity at 0.25 a tilt of 1 gives -32, and the sign is reversed. A tilt of -0.5
    // with factor 2 comes to the same size, +32. A drag of 10 gives 62, where the tilt of 9 in
    // that row would give -288 alone. Results are held within 1536 either way while still floating
    // point, because converting a float that is too large for the integer is undefined.
    m.bus->gyro.on = 1;
    config.gyro_sensitivity = 0.25f;
    struct Case {
        float tilt;
        int mouse_dx;
        bool drag;
        float factor;
        std::int32_t value;
    } cases[] = {
        {1.0f, 0, false, 1.0f, -32},
        {-0.5f, 0, false, 2.0f, 32},
        {9.0f, 10, true, 1.0f, 62},
        {1e30f, 0, false, 1.0f, -1536},
        {-std::numeric_limits<float>::infinity(), 0, false, 1.0f, 1536},
        {0.0f, 1 << 30, true, 1.0f, 1536},
        {std::nanf(""), 0, false, 1.0f, 0},
    };
    for (const Case& c : cases) {
        s.gyro_factor = c.factor;
        // A value that no row expects, so a pass that writes nothing fails. The NaN row in
        // particular must store 0.
        m.bus->gyro.value = 999;
        HostFrameInput in = released();
        in.tilt = c.tilt;
        in.mouse_dx = c.mouse_dx;
        in.mouse_drag = c.drag;
        pass(in);
        EXPECT_EQ(m.bus->gyro.value, c.value) << "tilt " << c.tilt << " dx " << c.mouse_dx;
    }
}

TEST_F(FrameService, ObserveSaveIsServedOnceAndWakesTheWaiter) {
    ObserverRequestSlot slot;
    slot.server_running = true;
    s.observe = &slot;
    ObserverSavestateRequest request;
    request.kind = 1;
    request.path = dir.file("observed.state");
    // Plays the observer's server: it posts a request under the lock and sleeps until the service
    // marks it done.
    std::thread server([&] {
        std::unique_lock<std::mutex> lock(slot.mutex);
        slot.request = &request;
        slot.cv.wait(lock, [&] { return request.done; });
    });
    // Waits for the post so that the pass below is sure to find it. The server holds the lock
    // until it waits on the condition, so once the request is visible here the server is already
    // waiting.
    for (;;) {
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (slot.request != nullptr)
            break;
    }
    EXPECT_EQ(pass(), "observer_savestate_saved path=\"" + request.path + "\" ok=1\n");
    server.join();
    EXPECT_TRUE(request.ok);
    EXPECT_EQ(slot.request, nullptr);
    EXPECT_TRUE(file_exists(request.path));
    EXPECT_EQ(pass(), "") << "served once";

    // With its kind left at the default this request is a load. It needs no second thread, since
    // the service fills in the request itself and the test can read it after the pass.
    ObserverSavestateRequest load;
    load.path = dir.file("missing.state");
    slot.request = &load;
    EXPECT_EQ(pass(), "observer_savestate_loaded path=\"" + load.path + "\" ok=0\n");
    EXPECT_TRUE(load.done);
    EXPECT_THAT(load.reply, HasSubstr("cannot open for read"));
}

TEST_F(FrameService, ObserveGuestCallRunsOnTheWindowThreadOnlyWhileTheServerRuns) {
    ObserverRequestSlot slot;
    s.observe = &slot;
    std::string reply = "stale";
    GuestCall call;
    // Echoes the request line, so the reply shows both that the handler ran and that it got this
    // line.
    call.handler = [](std::string_view line, const TcpDebugCallbacks&, std::string& out) {
        out.assign(line);
    };
    call.line = "{\"cmd\":\"registers\"}";
    call.reply = &reply;
    TcpDebugCallbacks callbacks;
    call.callbacks = &callbacks;
    slot.guest.pending = &call;
    slot.guest.posted = true;
    pass();
    // The call is posted in full, and only server_running is missing. The same call is then served
    // once that flag is set, with no second post.
    EXPECT_FALSE(call.done) << "no server: the slot is not served";

    slot.server_running = true;
    pass();
    EXPECT_TRUE(call.done);
    EXPECT_EQ(reply, call.line);
    EXPECT_EQ(slot.guest.pending, nullptr);
    EXPECT_FALSE(slot.guest.posted.load());
}

TEST_F(FrameService, MenuTakesThePointerAndClosesOnItsEdgeOrBack) {
    s.menu_available = true;
    std::vector<MenuPointer> seen;
    // Records the pointer the menu is given on each pass, even while the menu is closed.
    EXPECT_CALL(fake->menu_mock, frame(_, _))
        .WillRepeatedly([&](const MenuModel&, const MenuPointer& p) {
            seen.push_back(p);
            return MenuNavResult{};
        });
    TouchState& touch = TouchState::instance();
    TouchEvent down;
    down.pointer = 1;
    down.t_ms = 1;
    down.dx = 30;
    down.dy = 40;
    touch.push_pointer_event(down);
    pass();
    pass();
    TouchEvent up = down;
    up.phase = TouchPhase::up;
    up.t_ms = 20;
    touch.push_pointer_event(up);
    pass();
    pass();
    struct Want {
        float x, y;
        int down, pressed, was_down, valid;
    } want[] = {{30, 40, 1, 1, 0, 1}, {30, 40, 1, 0, 0, 1}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0}};
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].x, want[i].x) << "frame " << i;
        EXPECT_EQ(seen[i].y, want[i].y) << "frame " << i;
        EXPECT_EQ(seen[i].down, want[i].down) << "frame " << i;
        EXPECT_EQ(seen[i].pressed, want[i].pressed) << "frame " << i;
        EXPECT_EQ(seen[i].was_down, want[i].was_down) << "frame " << i;
        EXPECT_EQ(seen[i].valid, want[i].valid) << "frame " << i;
    }

    menu.open = 1;
    TouchGesture g;
    g.kind = TouchGestureKind::three_finger_tap;
    touch.push_gesture(g);
    pass();
    EXPECT_EQ(menu.open, 1) << "only back closes an open menu";
    g.kind = TouchGestureKind::back;
    touch.push_gesture(g);
    pass();
    EXPECT_EQ(menu.open, 0);
    menu.open = 1;
    HostFrameInput in = released();
    in.menu = 1;
    pass(in);
    EXPECT_EQ(menu.open, 0);
}

// Keys are active low, so the host and automation words combine with AND. Frame 10 gives 0x3FF &
// 0x3FE = 0x3FE, and frame 11 is the same and writes no line. Frame 12 adds B for 0x3FC. At 13 the
// open menu hides the host's B but not the automation's A, so 0x3FE returns, and 14 repeats it.
TEST_F(FrameService, RecordsTheComposedKeysWhenTheyChange) {
    const std::string trace = dir.file("keys.trace");
    std::string error;
    ASSERT_TRUE(input.recorder.open(trace, &error)) << error;
    m.bus->io.set_automation_keys(0x3FE); // A held by automation
    struct Step {
        std::uint64_t frame;
        std::uint16_t host;
        bool menu_open;
    } steps[] = {{10, 0x3FF, false},
                 {11, 0x3FF, false},
                 {12, 0x3FD, false},
                 {13, 0x3FD, true},
                 {14, 0x3FD, true}};
    s.menu_available = true;
    EXPECT_CALL(fake->menu_mock, frame(_, _)).WillRepeatedly(Return(MenuNavResult{}));
    for (const Step& st : steps) {
        m.ppu->frame_count = st.frame;
        menu.open = st.menu_open;
        HostFrameInput in = released();
        in.keys = st.host;
        in.raw_keys = st.host;
        pass(in);
    }
    // Closes the trace before it is read back, so no record is still in a buffer.
    input.recorder.close();
    std::istringstream lines(text_of(trace));
    std::string line, records;
    std::getline(lines, line); // the two header lines
    std::getline(lines, line);
    while (std::getline(lines, line))
        records += line + ";";
    EXPECT_EQ(records, "10,0x03FE;12,0x03FC;13,0x03FE;");
    EXPECT_EQ(m.bus->io.host_keys, 0x3FF) << "the game sees no key while the menu is open";

    // The menu has to be closed first, or it would hide the keys by itself and prove nothing about
    // the replay. The word 0x000 below has every key down.
    menu.open = 0;
    input.replay.active = true;
    HostFrameInput in = released();
    in.keys = 0x000;
    pass(in);
    EXPECT_EQ(m.bus->io.host_keys, 0x3FF) << "a replay owns the keypad";
}

TEST_F(FrameService, AssistEventsFireAtTheirCounts) {
    std::string error;
    ASSERT_TRUE(parse_assist_script("2:fast_on;3:save4;3:fast_off;5:load4;", input.assist, &error))
        << error;
    // The frame count stands still for all five passes, which shows that events follow the count
    // of passes and not the frame. It is also why the load reports frame 40.
    m.ppu->frame_count = 40;
    std::string out;
    out += pass();
    EXPECT_EQ(out, "");
    out += pass();
    EXPECT_TRUE(s.fast_forward_active);
    out += pass();
    EXPECT_FALSE(s.fast_forward_active);
    EXPECT_TRUE(file_exists(slot_path(4)));
    out += pass();
    out += pass();
    // Both events of count 3 are printed before the slot is saved: an event only asks for the
    // save, and the slot work comes later in the same pass.
    EXPECT_EQ(
        out, "assist_script_event pump=2 action=fast_on\n"
             "assist_script_event pump=3 action=save4\n"
             "assist_script_event pump=3 action=fast_off\n"
             "savestate_saved slot=4 path=\"" +
                 slot_path(4) +
                 "\"\n"
                 "assist_script_event pump=5 action=load4\n"
                 "savestate_loaded slot=4 path=\"" +
                 slot_path(4) + "\" pc=0x" +
                 [] {
                     char pc[16];
                     std::snprintf(pc, sizeof pc, "%08x", unsigned{g_cpu.R[15]});
                     return std::string(pc);
                 }() +
                 " frame=40\n");
    // All four events have been used up.
    EXPECT_EQ(s.assist_cursor, 4u);
}

TEST_F(FrameService, HotkeysGoThroughTheFacade) {
    auto& video = fake->video_mock;
    auto& audio = fake->audio_mock;
    config.fullscreen = 2;
    {
        ::testing::InSequence order;
        // The fullscreen key goes from 0 to the configured mode, here 2, and from a mode other
        // than 0 back to 0, as the last pair shows.
        EXPECT_CALL(video, fullscreen_mode()).WillOnce(Return(0));
        EXPECT_CALL(video, set_fullscreen_mode(2));
        EXPECT_CALL(video, step_window_scale(1));
        EXPECT_CALL(video, step_window_scale(-1));
        EXPECT_CALL(audio, volume()).WillOnce(Return(95));
        // The volume moves in steps of 10, and 95 + 10 is handed on as 105: the service does not
        // limit it. The second reading is mocked as 100, so volume down sets 90.
        EXPECT_CALL(audio, set_volume(105));
        EXPECT_CALL(audio, volume()).WillOnce(Return(100));
        EXPECT_CALL(audio, set_volume(90));
        EXPECT_CALL(video, show_fps()).WillOnce(Return(true));
        EXPECT_CALL(video, set_show_fps(false));
        EXPECT_CALL(video, fullscreen_mode()).WillOnce(Return(2));
        EXPECT_CALL(video, set_fullscreen_mode(0));
    }
    HostFrameInput in = released();
    // All the keys arrive in a single pass, so the sequence above fixes the order in which the
    // service handles them. Bigger and smaller together are both carried out.
    in.fullscreen = in.window_bigger = in.window_smaller = 1;
    in.volume_up = in.volume_down = in.display_perf = in.pause = 1;
    pass(in);
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(pacer.next_deadline_ns, -1) << "pausing leaves the pacer";
    in = released();
    // The same key resumes. Fullscreen is pressed with it to show that hotkeys still work in a
    // paused run.
    in.fullscreen = in.pause = 1;
    pass(in);
    EXPECT_FALSE(s.paused);
    EXPECT_NE(pacer.next_deadline_ns, -1) << "the pacer starts over after a pause";
    EXPECT_EQ(s.fast_forward_multiplier, 4);

    in = released();
    in.quit = 1;
    pass(in);
    EXPECT_TRUE(stop);
}

} // namespace
} // namespace halvane

// The windowed run's part of the shutdown on a fake window backend: the
// runtime's hooks go first, the window closes before the battery save is
// written, and the facade is gone at the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/run/local_run.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/run/windowed_run.hpp"
#include "runtime/window/fake_backend.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using ::testing::NiceMock;

// Notes in the log when the hook that holds it is dropped.
struct DropNote {
    // The log is borrowed, so it has to outlive the hook that holds the note.
    std::vector<std::string>* log;
    const char* what;
    ~DropNote() { log->push_back(what); }
};

TEST(WindowedShutdown, HooksThenWindowThenSaveThenFacade) {
    host_window_reset_for_test();
    test::TempDir dir;
    std::vector<std::string> log;
    RunMachine machine;
    machine.bus = std::make_unique<gba::GbaBus>();
    machine.ppu = std::make_unique<gba::GbaPpu>();
    machine.bus->save.configure_sram(0x8000);
    // No guest runs here, so the save is marked dirty by hand to give the shutdown something to
    // write; the file checked at the end comes from that write.
    machine.bus->save.dirty = 1;
    RunStart run;
    run.config.window = 1;
    run.config.save_path = dir.file("game.sav");
    run.config.rom_path = dir.file("game.gba");

    WindowedRun windowed;
    bool backend_deleted = false;
    // The close expectation is set inside the factory because the mock is handed over to the
    // window as soon as it is returned.
    windowed.window = std::make_unique<HostWindow>([&](HostWindow&, int, int, int) {
        auto made = std::make_unique<NiceMock<test::FakeBackend>>(&backend_deleted);
        EXPECT_CALL(*made, close()).WillOnce([&] {
            // The entry depends on whether the save file exists at the moment of closing. A save
            // written too early would log a different text and fail the comparison below.
            log.push_back(test::file_exists(run.config.save_path) ? "window closed after save"
                                                                  : "window closed");
        });
        return made;
    });
    ASSERT_TRUE(
        host_window_open(*windowed.window, 3, 240, 160, "t", nullptr, false, false, false, false));
    windowed.pacer.start(FramePacer::kGbaFrameHz);
    windowed.pacer_running = true;

    RunOptions options;
    LocalRun local{machine, run, {}, {}};
    local.options = &options;
    local.windowed = &windowed;
    auto present = std::make_shared<DropNote>(&log, "present hook");
    runtime_set_present_callback([present] { return false; });
    auto pump = std::make_shared<DropNote>(&log, "pump hook");
    runtime_set_pump_hook([pump] {});
    // The local references go first, which leaves the copies captured by the callbacks as the last
    // owners. Without this the notes would be logged at the end of the test and not when the
    // shutdown drops the hooks.
    present.reset();
    pump.reset();

    ::testing::internal::CaptureStdout();
    const int exit_code = shut_down_local_run(local);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_code, 0);
    // Comparing the whole vector checks both the order and the count, so a hook dropped late or a
    // second close would show.
    EXPECT_EQ(log, (std::vector<std::string>{"present hook", "pump hook", "window closed"}));
    EXPECT_TRUE(test::file_exists(run.config.save_path));
    EXPECT_TRUE(backend_deleted);
    EXPECT_EQ(windowed.window, nullptr) << "the facade is released";
    EXPECT_FALSE(windowed.pacer_running);
    EXPECT_EQ(host_window_current(), nullptr);
    EXPECT_NE(out.find("frames_presented=0"), std::string::npos) << out;
}

} // namespace
} // namespace halvane

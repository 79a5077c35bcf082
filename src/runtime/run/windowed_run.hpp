// The windowed half of a run on the calling thread: the host window opened
// and configured from the launch options and the player's settings, the
// pause menu's model, the host frame service, the present-in-place callback,
// the loop's own frame path and paused step, and the window's part of the
// shutdown. Internal to the run driver.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/menu/menu_model.hpp"
#include "runtime/run/host_frame_service.hpp"
#include "runtime/run/observe_run.hpp"
#include "runtime/run/present_frame.hpp"
#include "runtime/run/view_geometry.hpp"
#include "runtime/settings/persist_user_settings.hpp"
#include "runtime/state/battery_save.hpp"
#include "runtime/window/frame_pacer.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {

struct LocalRun;
struct RunOptions;

struct WindowedRun {
    std::unique_ptr<HostWindow> window = std::make_unique<HostWindow>();
    MenuModel menu{};
    SettingsPersistContext persist;
    FramePacer pacer;
    bool pacer_running = false;
    ObserverRequestSlot observe;
    // After the slot and the window's picture it reads: goes first.
    ObserveRun observe_run;
    BatterySaveFlush flush;
    HostFrameService service;
    ResizeView view;
    std::vector<std::uint8_t> frame; // the view frame
    PresentContext present;
    std::uint32_t slices_without_frame = 0;
};

// The menu model both modes start with: empty rows, the settings' slot.
void reset_menu_model(MenuModel& menu, std::int32_t state_slot);

// Opens and configures the window, sets up the menu model and the frame
// service. False (the message printed) ends the run with 1.
bool open_windowed_run(WindowedRun& w, LocalRun& local, const RunOptions& options);
// The pump hook and, when allowed, the present-in-place callback.
void install_windowed_hooks(WindowedRun& w, bool present_in_place);

// Loop step for a paused run: the service, the last frame shown again, a nap.
void windowed_paused_step(WindowedRun& w);
// After each core step: the frame present-in-place did not show, and the
// service at least every 512 slices.
void windowed_loop_frame(WindowedRun& w, LocalRun& local);

// Shutdown: the window closed (before the battery save is flushed).
void close_windowed_run(WindowedRun& w);
// Release: the pacer stopped and the facade destroyed.
void release_windowed_run(WindowedRun& w);

} // namespace halvane

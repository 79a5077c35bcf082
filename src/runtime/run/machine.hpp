// The machine of a run, built from what start-up verified: the view, the
// battery save, the runtime attached, up to the mode split. Internal to the
// run driver.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/wram_trace.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/run_counters.hpp"
#include "runtime/run/run_state.hpp"
#include "runtime/settings/user_settings.hpp"

namespace halvane {

// Everything the machine part of a run owns. Members are destroyed in reverse
// order: the runtime lets go first, then the picture chip, then the bus.
struct RunMachine {
    RunMachine() = default;
    RunMachine(const RunMachine&) = delete;
    RunMachine& operator=(const RunMachine&) = delete;
    ~RunMachine();

    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
    WramTrace wram_trace; // on when HALVANE_WRAM_TRACE is set
    UserSettings settings;
    std::string config_dir; // holds "config.ini": the program's directory
    CoreSliceContext counters;
    RunViewState view;
    ViewModeState view_mode;
    std::uint64_t presented_frame = 0;
    bool ws_wip = false;
    bool input_replay = false;
    bool runtime_attached = false;  // the runtime holds this bus and PPU
    bool self_heal_started = false; // self_heal_init ran
};

// An exit code ends the run; nullopt reaches the mode split.
std::optional<int> build_machine(RunMachine& machine, RunStart& run, const RunOptions& options);

} // namespace halvane

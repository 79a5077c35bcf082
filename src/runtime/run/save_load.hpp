// The save chip of a run and its battery save. Internal to the run driver.
#pragma once

#include <optional>

#include "gba/bus/bus.hpp"
#include "runtime/run/run_state.hpp"

namespace halvane {

// An exit code ends the run (its one line printed).
std::optional<int> configure_save(gba::GbaBus& bus, RunStart& run);

} // namespace halvane

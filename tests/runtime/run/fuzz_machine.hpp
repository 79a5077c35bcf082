// The whole runtime on one machine for fuzz targets: a bus and a picture
// chip with a BIOS image, the interpreter for every address (the fuzz build
// translates nothing) and a run bounded by guest cycles, so whatever a loaded
// state or BIOS does, every input ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gba/bios_image.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/run/run_counters.hpp"
#include "runtime/state/snapshot.hpp"

namespace halvane::fuzz {

struct FuzzMachine {
    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
    CoreSliceContext counters;
    std::uint64_t steps = 0, cycles = 0, presented = 0;

    // A fresh runtime on `bios` (which must outlive the machine), the CPU at
    // the reset vector in Supervisor mode.
    void reset(const gba::BiosImage* bios);
    SnapshotSources sources();
    // Runs at least `budget` guest cycles on the guest thread's large stack.
    void run_cycles(std::uint64_t budget);
};

// Where the payload of section `tag` lies in a container this program
// wrote: its offset and length; size 0 and offset 0 when it has none.
struct SectionSpan {
    std::size_t at = 0, size = 0;
};
SectionSpan find_section(const std::vector<std::uint8_t>& container, const char* tag);

// Our own BIOS image, built beside the fuzz targets; aborts when it is missing.
const gba::BiosImage& own_bios();

} // namespace halvane::fuzz

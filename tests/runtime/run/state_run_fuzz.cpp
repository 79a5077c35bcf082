// A savestate loaded into the whole runtime and run for a bounded number of
// guest cycles: whatever the state holds, the run ends without a crash. The
// seeds are whole states of our BIOS booting.
#include <cstdint>

#include "fuzz_machine.hpp"

namespace {

// One frame: past the VBlank interrupt, bounded per input.
constexpr std::uint64_t kRunCycles = 280896;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static halvane::fuzz::FuzzMachine m;
    m.reset(&halvane::fuzz::own_bios());
    if (halvane::snapshot_read(data, size, m.sources(), nullptr))
        m.run_cycles(kRunCycles);
    return 0;
}

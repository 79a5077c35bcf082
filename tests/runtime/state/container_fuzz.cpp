// Random containers applied to a live machine: no crash, and a refused one
// leaves the machine's state as it was. The input is either taken as a
// whole container or, with its first byte odd, spliced into a valid one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "mods/state/mod_state.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/state/snapshot.hpp"

namespace {

struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    std::uint64_t steps = 1, cycles = 2, presented = 3;
    halvane::ModStateRegistry mods;
    std::vector<std::uint8_t> blob = {1, 2, 3};
    std::vector<std::uint8_t> good;

    Machine() {
        g_cpu.cpsr = 0x1F; // System: a state of mode 0 is refused on loading
        bus->save.configure_flash(65536);
        bus->rtc.set_deterministic(1000, 0); // else its time follows the host's
        halvane::ModStateProviderDesc d{"fuzz",
                                        1,
                                        this,
                                        [](void* c, std::vector<std::uint8_t>* out, std::string*) {
                                            *out = static_cast<Machine*>(c)->blob;
                                            return true;
                                        },
                                        [](void*, halvane::SectionReader* in, std::string*) {
                                            in->cur = in->end;
                                            return true;
                                        },
                                        [](void* c, halvane::SectionReader* in) {
                                            // Takes one byte short of a payload starting 0xEE.
                                            std::vector<std::uint8_t> b(in->cur, in->end);
                                            in->cur =
                                                !b.empty() && b[0] == 0xEE ? in->end - 1 : in->end;
                                            static_cast<Machine*>(c)->blob = b;
                                        }};
        halvane::mod_state_add_provider(mods, &d, nullptr);
        halvane::snapshot_write(&good, sources(), nullptr);
        // From here on the machine is in its loaded form.
        if (!halvane::snapshot_read(good.data(), good.size(), sources(), nullptr))
            std::abort();
        halvane::snapshot_write(&good, sources(), nullptr);
    }
    halvane::SnapshotSources sources() {
        return {bus.get(), ppu.get(), nullptr, &steps, &cycles, &presented, &mods};
    }
    // The machine's whole state as the writer sees it; equal bytes, equal digest.
    std::vector<std::uint8_t> state() {
        std::vector<std::uint8_t> b;
        if (!halvane::snapshot_write(&b, sources(), nullptr))
            std::abort();
        return b;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Machine m;
    std::vector<std::uint8_t> input;
    if (size >= 5 && (data[0] & 1) != 0) {
        // Overwrite the valid container at a chosen offset.
        input = m.good;
        std::uint32_t at;
        std::memcpy(&at, data + 1, 4);
        at %= static_cast<std::uint32_t>(input.size());
        const std::size_t n = std::min<std::size_t>(size - 5, input.size() - at);
        std::memcpy(input.data() + at, data + 5, n);
        if ((data[0] & 2) != 0)
            input.resize(at + n);
    } else {
        input.assign(data, data + size);
    }
    static std::vector<std::uint8_t> before = m.state();
    std::string error;
    if (halvane::snapshot_read(input.data(), input.size(), m.sources(), &error))
        before = m.state();
    else if (m.state() != before)
        std::abort();
    return 0;
}

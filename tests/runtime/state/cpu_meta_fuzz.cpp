// CPU0 and META payloads spliced into a real savestate (our BIOS booting),
// then run for a bounded number of guest cycles: an accepted one must run and
// end, a refused one must leave the whole machine as it was. The first input
// byte picks the section (even CPU0, odd META); the rest is its payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/run/fuzz_machine.hpp"

namespace {

constexpr std::uint64_t kRunCycles = 280896;

std::vector<std::uint8_t> with_payload(const std::vector<std::uint8_t>& good,
                                       halvane::fuzz::SectionSpan s, const std::uint8_t* data,
                                       std::size_t size) {
    std::vector<std::uint8_t> out(good.begin(), good.begin() + static_cast<long>(s.at) - 4);
    const auto len = static_cast<std::uint32_t>(size);
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&len),
               reinterpret_cast<const std::uint8_t*>(&len) + 4);
    out.insert(out.end(), data, data + size);
    out.insert(out.end(), good.begin() + static_cast<long>(s.at + s.size), good.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static halvane::fuzz::FuzzMachine m;
    // The state after one frame of our BIOS, written once.
    static const std::vector<std::uint8_t> good = [] {
        m.reset(&halvane::fuzz::own_bios());
        m.run_cycles(kRunCycles);
        std::vector<std::uint8_t> b;
        if (!halvane::snapshot_write(&b, m.sources(), nullptr))
            std::abort();
        return b;
    }();
    const halvane::fuzz::SectionSpan s =
        halvane::fuzz::find_section(good, (data[0] & 1) != 0 ? "META" : "CPU0");
    if (s.size == 0)
        std::abort();
    const std::vector<std::uint8_t> input = with_payload(good, s, data + 1, size - 1);

    m.reset(&halvane::fuzz::own_bios());
    if (!halvane::snapshot_read(good.data(), good.size(), m.sources(), nullptr))
        std::abort();
    std::vector<std::uint8_t> before;
    if (!halvane::snapshot_write(&before, m.sources(), nullptr))
        std::abort();
    if (halvane::snapshot_read(input.data(), input.size(), m.sources(), nullptr)) {
        m.run_cycles(kRunCycles);
        return 0;
    }
    std::vector<std::uint8_t> after;
    if (!halvane::snapshot_write(&after, m.sources(), nullptr) || after != before)
        std::abort(); // a refused load changed the machine
    return 0;
}

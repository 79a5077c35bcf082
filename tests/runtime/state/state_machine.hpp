// A live machine for the container tests: a bus and a picture chip on the
// heap, the run driver's three counters, a registry of mod-state providers,
// and ways to put every component into a recognisable state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "mods/state/mod_state.hpp"
#include "runtime/state/snapshot.hpp"

namespace halvane::test {

// A provider holding a byte vector. Its load takes one byte short of a
// payload that starts with 0xEE, which its validate accepts.
struct BlobProvider {
    std::vector<std::uint8_t> state;
    int loads = 0;

    ModStateProviderDesc desc(const char* id, std::uint32_t schema = 1);
};

struct StateMachine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    std::uint64_t steps = 0, cycles = 0, presented = 0;
    ModStateRegistry mods;

    StateMachine();
    SnapshotSources sources(const char* sha1 = nullptr);
    // Every component (and the counters) in a state derived from `seed`.
    void disturb(std::uint32_t seed);
    std::vector<std::uint8_t> write(const char* sha1 = nullptr);
    // SHA-1 of what snapshot_write makes of the machine now.
    std::string digest();
};

// A container taken apart into its sections and put back together.
struct Container {
    std::vector<std::uint8_t> sha;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sections;

    static Container parse(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t>* find(const std::string& tag);
    void drop(const std::string& tag);
    // With `count` < 0 the real number of sections.
    std::vector<std::uint8_t> build(long count = -1) const;
};

std::vector<std::uint8_t> le32_bytes(std::uint32_t v);

// Where two containers first differ: "none", or the section and offset.
std::string first_difference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b);

} // namespace halvane::test

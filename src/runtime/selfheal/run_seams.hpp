// What the run driver asks of self-heal: starting and stopping it for a run,
// handing over finished heals, the compile time charged to the frame thread,
// and the identity the coverage report and the miss proposal carry.
#pragma once

#include <cstdint>
#include <string>

namespace gba {
struct BiosImage;
}

void self_heal_init(const std::string& cache_dir_name, const std::string& rom_sha1,
                    const gba::BiosImage& bios);
void self_heal_drain_results();
void self_heal_shutdown();
std::uint64_t self_heal_compile_time_ns();

void coverage_set_identity(const std::string& title, const std::string& game_code,
                           const std::string& rom_sha1);

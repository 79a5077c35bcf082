// What every run leaves when it ends: the self-heal coverage summary and JSON,
// the miss proposal, and the dumps the environment asks for (instruction
// ring, IRQ and SWI logs, IWRAM). Called once at shutdown on the main thread,
// after the guest stopped and before self-heal is stopped.
#pragma once

#include <string>

namespace gba {
class GbaBus;
struct RomHeaderInfo;
} // namespace gba

namespace halvane {

// The game code's ASCII letters and digits; "unknown" when none is left.
std::string exit_file_id(const std::string& game_code);

void write_exit_artifacts(const gba::RomHeaderInfo& header, const gba::GbaBus& bus);

} // namespace halvane

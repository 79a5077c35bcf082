#include "runtime/state/audio_section.hpp"

namespace halvane::state {

void write_audio_payload(const gba::GbaApu&, std::vector<std::uint8_t>&) {}

void read_audio_payload(gba::GbaApu&, gba::SnapshotReader&) {}

} // namespace halvane::state

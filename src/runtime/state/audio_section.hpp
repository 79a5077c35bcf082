// The sound chip's "AUD0" payload, written and read by the chip itself.
#pragma once

#include <cstdint>
#include <vector>

#include "gba/snapshot.hpp"

namespace gba {
class GbaApu;
}

namespace halvane::state {

void write_audio_payload(const gba::GbaApu& apu, std::vector<std::uint8_t>& out);
void read_audio_payload(gba::GbaApu& apu, gba::SnapshotReader& in);

} // namespace halvane::state

// The sound chip's "AUD0" payload. The chip does not carry a payload yet: the
// section is written empty and only an empty one is taken, so the container
// keeps its fixed set of sections until the chip's own payload fills it.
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

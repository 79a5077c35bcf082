/*
 * Passes both directions straight to the chip, so the payload's layout is decided there alone.
 */
#include "runtime/state/audio_section.hpp"

#include "gba/apu/apu.hpp"

namespace halvane::state {

void write_audio_payload(const gba::GbaApu& apu, std::vector<std::uint8_t>& out) {
    apu.save_state(out);
}

void read_audio_payload(gba::GbaApu& apu, gba::SnapshotReader& in) {
    apu.load_state(in);
}

} // namespace halvane::state

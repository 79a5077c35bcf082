// The container writer: header, then each section as tag, length, payload,
// built in one vector (each payload appended in place, its length patched).
#include <cstring>

#include "gba/snapshot.hpp"
#include "mods/state/mod_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/state/sections.hpp"
#include "runtime/state/snapshot.hpp"

namespace halvane {

namespace {

bool fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

void patch_u32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

bool snapshot_write(std::vector<std::uint8_t>* out, const SnapshotSources& src,
                    std::string* error) {
    if (out == nullptr)
        return fail(error, "snapshot: output buffer not provided");
    if (src.bus == nullptr || src.ppu == nullptr)
        return fail(error, "snapshot: bus/ppu not wired");
    // The live machine's devices are stepped to the clock first: the cycles
    // charged since the last catch-up belong to the state.
    if (src.bus == g_runtime_bus)
        runtime_flush_pending();

    std::uint8_t sha[40] = {};
    if (src.rom_sha1 != nullptr)
        std::memcpy(sha, src.rom_sha1, strnlen(src.rom_sha1, sizeof sha));

    const bool with_mods = src.mod_states != nullptr && !src.mod_states->providers.empty();
    std::vector<std::uint8_t> mods;
    if (with_mods) {
        std::string why;
        if (!write_mods_section(*src.mod_states, &mods, &why))
            return fail(error, why);
    }

    std::vector<std::uint8_t> buf;
    buf.reserve(out->capacity() > 0 ? out->capacity() : std::size_t{1} << 20);
    gba::put_bytes(buf, "GBAS", 4);
    gba::put_u32(buf, kSnapshotVersion);
    gba::put_bytes(buf, sha, sizeof sha);
    gba::put_u32(buf, with_mods ? 8u : 7u);
    for (int s = 0; s <= state::kMeta; ++s) {
        gba::put_u32(buf, state::section_tag(s));
        const std::size_t length_at = buf.size();
        gba::put_u32(buf, 0);
        state::write_section_payload(s, src, buf);
        patch_u32(buf, length_at, static_cast<std::uint32_t>(buf.size() - length_at - 4));
    }
    if (with_mods) {
        gba::put_u32(buf, state::section_tag(state::kMods));
        gba::put_u32(buf, static_cast<std::uint32_t>(mods.size()));
        gba::put_bytes(buf, mods.data(), mods.size());
    }
    *out = std::move(buf);
    return true;
}

} // namespace halvane

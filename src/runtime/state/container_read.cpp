// The container reader: every structural check, the mod state's preflight
// and a trial load of every component payload come first; only a container
// that passed them all touches the live machine.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "armv4t/cpu_rules.h"
#include "mods/state/mod_state.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/state/sections.hpp"
#include "runtime/state/snapshot.hpp"

namespace halvane {

namespace {

using state::SectionSpan;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Parsed {
    SectionSpan spans[state::kSectionCount];
};

// Header and section index. Null on success, else the message.
const char* parse(const std::uint8_t* data, std::size_t size, const char* rom_sha1, Parsed& parsed,
                  std::string& version_message) {
    if (data == nullptr || size == 0)
        return "snapshot: empty/unreadable memory state";
    if (size < 4 || std::memcmp(data, "GBAS", 4) != 0)
        return "snapshot: bad magic (not a GBAS file)";
    std::uint32_t version = 0;
    for (std::size_t i = 0; i < 4 && 4 + i < size; ++i)
        version |= static_cast<std::uint32_t>(data[4 + i]) << (8 * i);
    if (version != kSnapshotVersion) {
        version_message =
            "snapshot: version mismatch (file v" + std::to_string(version) + ", runtime v2)";
        return version_message.c_str();
    }
    if (rom_sha1 != nullptr && rom_sha1[0] != '\0') {
        std::uint8_t want[40] = {};
        std::memcpy(want, rom_sha1, strnlen(rom_sha1, sizeof want));
        std::uint8_t have[40] = {};
        if (size >= 48)
            std::memcpy(have, data + 8, sizeof have);
        if (std::memcmp(want, have, sizeof want) != 0)
            return "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)";
    }
    if (size < kSnapshotHeaderSize)
        return "snapshot: truncated header";
    const std::uint32_t count = le32(data + 48);
    if (count > (size - kSnapshotHeaderSize) / 8)
        return "snapshot: impossible section count";

    // Tags with their position; duplicates are found once the walk ends, and
    // one before a cut or overrun section is reported first.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    seen.reserve(std::min<std::uint32_t>(count, 64));
    const char* structural = nullptr;
    std::size_t pos = kSnapshotHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - pos < 8) {
            structural = "snapshot: truncated section header";
            break;
        }
        const std::uint32_t tag = le32(data + pos);
        const std::uint32_t length = le32(data + pos + 4);
        if (length > size - pos - 8) {
            structural = "snapshot: section overruns file";
            break;
        }
        seen.emplace_back(tag, i);
        for (int s = 0; s < state::kSectionCount; ++s) {
            if (state::section_tag(s) == tag && !parsed.spans[s].present)
                parsed.spans[s] = {data + pos + 8, length, true};
        }
        pos += 8 + std::size_t{length};
    }
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first == seen[i - 1].first)
            return "snapshot: duplicate section";
    }
    if (structural != nullptr)
        return structural;
    if (pos != size)
        return "snapshot: trailing container data";
    for (int s = 0; s < state::kRequiredSections; ++s) {
        if (!parsed.spans[s].present)
            return "snapshot: missing required section";
    }
    return nullptr;
}

// Sizes fixed by the container itself, checked before anything is applied.
const char* check_fixed_sizes(const Parsed& parsed) {
    const SectionSpan& cpu = parsed.spans[state::kCpu];
    const std::size_t head = state::kCpuRegisterBytes + 4;
    if (cpu.size < head)
        return "snapshot: malformed section CPU0";
    const std::uint64_t n = le32(cpu.data + state::kCpuRegisterBytes);
    if (cpu.size != head + 4 * n)
        return "snapshot: malformed section CPU0";
    // Banked-register access knows only the seven modes.
    const std::uint32_t cpsr = le32(cpu.data + offsetof(GbaCpuState, cpsr));
    if (arm_mode_valid(cpsr) == 0)
        return "snapshot: invalid CPU mode in section CPU0";
    const SectionSpan& meta = parsed.spans[state::kMeta];
    if (meta.present && meta.size != state::kMetaBytes)
        return "snapshot: malformed section META";
    return nullptr;
}

bool fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

} // namespace

bool snapshot_read(const std::uint8_t* data, std::size_t size, const SnapshotSources& src,
                   std::string* error) {
    if (src.bus == nullptr || src.ppu == nullptr)
        return fail(error, "snapshot: bus/ppu not wired");
    Parsed parsed;
    std::string version_message;
    if (const char* why = parse(data, size, src.rom_sha1, parsed, version_message))
        return fail(error, why);
    if (const char* why = check_fixed_sizes(parsed))
        return fail(error, why);

    const SectionSpan& mods = parsed.spans[state::kMods];
    const bool mods_active = src.mod_states != nullptr && !src.mod_states->providers.empty();
    if (mods.present) {
        ModStateRegistry empty;
        ModStateRegistry& registry = src.mod_states != nullptr ? *src.mod_states : empty;
        SectionReader in{mods.data, mods.data + mods.size, true};
        std::string why;
        if (!preflight_mods_section(registry, &in, &why))
            return fail(error, why.empty() ? "snapshot: MODS preflight failed" : why);
    } else if (mods_active) {
        return fail(error, "snapshot: missing MODS section for active mod catalog");
    }

    std::string why;
    if (!state::check_sections(parsed.spans, why))
        return fail(error, why);
    // The mod state goes first: a provider that refuses what its preflight
    // accepted is then refused before the machine changes.
    if (!state::apply_mod_state(parsed.spans, src, why))
        return fail(error, why);
    // Every payload loaded whole in the trial; failing now would leave a
    // half-loaded machine.
    if (!state::apply_sections(parsed.spans, src, why))
        std::abort();
    return true;
}

} // namespace halvane

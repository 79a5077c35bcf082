// The container's sections: their tags, and each component's payload written
// into or applied from its own bounded reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/state/snapshot.hpp"

namespace halvane::state {

enum Section : int { kCpu, kBus, kIo, kAudio, kSave, kPpu, kMeta, kMods, kSectionCount };
inline constexpr int kRequiredSections = kPpu + 1; // CPU0 to PPU0

// The tag as stored: its four characters in reading order, read little-endian.
std::uint32_t section_tag(int section);
const char* section_name(int section);

// CPU0: g_cpu field by field (180 bytes), the call-return depth n, n entries.
inline constexpr std::size_t kCpuRegisterBytes = 180;
inline constexpr std::size_t kMetaBytes = 24;

// Appends the payload of one section (never MODS) to `out`.
void write_section_payload(int section, const SnapshotSources& sources,
                           std::vector<std::uint8_t>& out);

struct SectionSpan {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool present = false;
};

// Loads the component payloads (BUS0 to PPU0) into a machine of its own:
// false with the message of the first one its component cannot take whole.
// CPU0, META and MODS are checked by the container reader itself.
bool check_sections(const SectionSpan (&spans)[kSectionCount], std::string& message);

// Applies MODS to the registry's providers (when it has any). A provider may
// still refuse what its preflight accepted: false with the message.
bool apply_mod_state(const SectionSpan (&spans)[kSectionCount], const SnapshotSources& sources,
                     std::string& message);

// Applies the other sections in their fixed order. False at the first payload
// whose reader ran out or kept bytes, with the message; what was applied
// before it stays applied.
bool apply_sections(const SectionSpan (&spans)[kSectionCount], const SnapshotSources& sources,
                    std::string& message);

} // namespace halvane::state

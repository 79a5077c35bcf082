/*
 * Turns a region number into its display name through a table in MemoryRegion order,
 * bounds-checked against stray values.
 */
#include "gba/bus/memory_map.hpp"

namespace gba {

const char* gba_region_name(std::uint8_t region) {
    static constexpr const char* kNames[] = {"BIOS", "EWRAM", "IWRAM", "IO",      "PAL",    "VRAM",
                                             "OAM",  "ROM",   "SAVE",  "OPENBUS", "UNKNOWN"};
    return region < sizeof kNames / sizeof kNames[0] ? kNames[region] : "??";
}

} // namespace gba

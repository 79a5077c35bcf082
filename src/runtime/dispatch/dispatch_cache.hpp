// The direct-mapped cache in front of the dispatch tables: zero at start-up,
// filled by lookups, never invalidated (the tables never change).
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

struct DispatchCacheSlot {
    const DispatchEntry* table;
    const DispatchEntry* entry;
};

inline constexpr std::uint32_t kDispatchCacheSlots = 4096;
extern DispatchCacheSlot g_dispatch_cache[kDispatchCacheSlots];

inline std::uint32_t dispatch_cache_slot(std::uint32_t pc, std::uint32_t thumb) {
    return ((pc >> 1) ^ (pc >> 12) ^ thumb) & (kDispatchCacheSlots - 1);
}

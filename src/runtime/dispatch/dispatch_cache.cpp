/*
 * Holds the cache's slots; zeroing them nulls each entry, which lookups treat as a miss.
 */
#include "runtime/dispatch/dispatch_cache.hpp"

#include <cstring>

#include "runtime/dispatch/dispatch.hpp"

constinit DispatchCacheSlot g_dispatch_cache[kDispatchCacheSlots] = {};

void halvane::dispatch_cache_reset_for_tests() {
    std::memset(g_dispatch_cache, 0, sizeof g_dispatch_cache);
}

// Stand-in for the savestate container's bounded reader until the shared one
// lands: {cur, end, ok}; reads past `end` give 0 and clear `ok`.
#pragma once

#include <cstdint>

namespace gba {

struct SnapshotReader {
    const std::uint8_t* cur = nullptr;
    const std::uint8_t* end = nullptr;
    bool ok = true;
};

} // namespace gba

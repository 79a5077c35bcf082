// The image decode that the emitter's passes share.
#pragma once

#include "armv4t/arm_decoder.hpp"
#include "armv4t/op_kind.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <cstdint>

namespace armv4t::emit_detail {

// The little-endian halfword (Thumb) or word (ARM) at p, decoded at guest pc.
inline DecodedInsn decode_bytes(const std::uint8_t* p, std::uint32_t pc, bool thumb) {
    if (thumb)
        return decode_thumb(static_cast<std::uint32_t>(p[0] | p[1] << 8), pc);
    return decode_arm(static_cast<std::uint32_t>(p[0]) | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24,
                      pc);
}

} // namespace armv4t::emit_detail

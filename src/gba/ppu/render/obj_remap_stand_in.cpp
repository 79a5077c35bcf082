// No remap record can be installed yet, so every sprite stays where it is,
// unscaled: the answer the hook gives when no record is installed.
#include "gba/ppu/render/obj_remap.hpp"

namespace gba {

std::uint64_t obj_remap_apply(std::int32_t*, std::int32_t*, std::int32_t, std::int32_t,
                              std::uint32_t, bool, std::uint32_t) {
    return static_cast<std::uint64_t>(kObjRemapScaleOne) << 32 | kObjRemapUnchanged;
}

} // namespace gba

// The sprite layer and the OBJ-window mask. Sprites are not drawn yet: the pass
// leaves the line as the backgrounds made it and the mask stays clear.
#include "gba/ppu/render/layers.hpp"

namespace gba {

void ppu_render_sprites(ComposeContext&) {}

void ppu_build_obj_window_mask(std::uint8_t*, std::uint32_t, std::uint16_t, const std::uint8_t*,
                               const std::uint8_t*) {}

} // namespace gba

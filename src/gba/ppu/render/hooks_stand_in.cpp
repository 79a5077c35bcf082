// Picture mod hooks (a replacement BG2 bitmap, a blended sprite overlay). None can
// be installed yet, so the stage leaves the line unchanged.
#include "gba/ppu/render/layers.hpp"

namespace gba {

void ppu_mod_hook_stage(ComposeContext&) {}

} // namespace gba

#include "gba/ppu/compose_wide.hpp"

namespace gba {

int g_ppu_pillarbox = 0;
int g_ppu_margin_fill = 0;
int g_ppu_blank_left_margin = 0;
int g_ppu_blank_right_margin = 0;

} // namespace gba

/*
 * Defines the global switches and hook pointers for the widened picture, together with their
 * resting values. ppu_reset_wide_hooks returns the hooks, their masks and the switches to those
 * values, but leaves g_ppu_view_offset and the published margins alone. ppu_publish_view_margins
 * is separate and rewrites the whole margin record at once.
 */
#include <algorithm>

#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/ppu.hpp"

namespace gba {

int g_ppu_view_offset = -1;
PpuBgColumnRemap g_ppu_bg_column_remap = nullptr;
// 15 sets bits 0 to 3, one per background, so an installed hook applies to all four by default.
std::uint32_t g_ppu_bg_column_remap_mask = 15;
PpuBgColumnPolicy g_ppu_bg_column_policy = nullptr;
std::uint32_t g_ppu_bg_column_policy_mask = 15;
int g_ppu_pillarbox = 0;
int g_ppu_margin_fill = 0;
PpuExtendedViewProvider g_ppu_extended_view_provider = nullptr;
PpuAffineFilterHook g_ppu_affine_filter_hook = nullptr;
int g_ppu_affine_filter_enabled = 0;
PpuObjLineProvider g_ppu_obj_line_provider = nullptr;
int g_ppu_obj_clip_240 = 0;
PpuObjKeepXByAttr g_ppu_obj_keep_x_by_attr = nullptr;
PpuObjKeepXByPos g_ppu_obj_keep_x_by_pos = nullptr;
int g_ppu_blank_left_margin = 0;
int g_ppu_blank_right_margin = 0;

PpuViewMargins g_ppu_view_margins;

// These values must match the initialisers above.
void ppu_reset_wide_hooks() {
    g_ppu_extended_view_provider = nullptr;
    g_ppu_obj_keep_x_by_pos = nullptr;
    g_ppu_obj_keep_x_by_attr = nullptr;
    g_ppu_obj_line_provider = nullptr;
    g_ppu_bg_column_policy = nullptr;
    g_ppu_bg_column_remap = nullptr;
    g_ppu_affine_filter_hook = nullptr;
    g_ppu_obj_clip_240 = 0;
    g_ppu_affine_filter_enabled = 0;
    g_ppu_margin_fill = 0;
    g_ppu_pillarbox = 0;
    g_ppu_blank_left_margin = 0;
    g_ppu_blank_right_margin = 0;
    g_ppu_bg_column_policy_mask = 15;
    g_ppu_bg_column_remap_mask = 15;
}

// Margins of 40 and 24 give width 304, larger 40 and widened 1.
void ppu_publish_view_margins(std::uint32_t left, std::uint32_t right) {
    g_ppu_view_margins.left = left;
    g_ppu_view_margins.right = right;
    g_ppu_view_margins.width = 240 + left + right;
    g_ppu_view_margins.larger = std::max(left, right);
    g_ppu_view_margins.widened = (left | right) != 0 ? 1 : 0;
}

} // namespace gba

// The widened frame: one line of W = 240 + left + right pixels (at most 896) for
// picture lines -top .. 159 + bottom, and the process-wide hooks that steer its
// margins. All are set on the guest thread between lines and read at every
// line; the run driver resets them at each start.
#pragma once

#include <cstdint>

namespace gba {

inline constexpr std::uint32_t kPpuWideMaxWidth = 896;

// Writes W x 3 bytes at out + (line + top) x W x 3; the caller keeps line + top
// inside the frame. io, vram, oam and palette as for ppu_compose_line.
void ppu_compose_line_wide(std::uint8_t* out, std::int32_t line, std::uint16_t dispcnt,
                           const std::uint8_t* io, const std::uint8_t* vram,
                           const std::uint8_t* oam, const std::uint8_t* palette,
                           std::uint32_t width, std::uint32_t left, std::uint32_t top);

// Text-BG sampling position per column: < 0 hides, > 0 samples at (*x_io, *line_io).
using PpuBgColumnRemap = int (*)(std::uint32_t bg, std::int32_t x, std::int32_t line,
                                 std::int32_t* x_io, std::int32_t* line_io);
// Per-column veto (< 0) or move (> 0, to *x_io) of a text BG.
using PpuBgColumnPolicy = int (*)(std::uint32_t bg, std::uint32_t column, std::int32_t line,
                                  std::int32_t* x_io);
// Screen entries outside the picture: 1 uses *entry_out, 2 the map's entry, else nothing.
using PpuExtendedViewProvider = int (*)(std::uint32_t bg, std::int32_t x, std::int32_t y,
                                        std::uint16_t* entry_out);
// Per line and affine BG: non-zero selects bilinear sampling.
using PpuAffineFilterHook = int (*)(std::uint32_t bg, std::int32_t line);
// Extra sprite pixels: *count_out records of kPpuObjLineRecordSize bytes, the
// first at picture x *x0_out.
using PpuObjLineProvider = const std::uint8_t* (*)(std::int32_t line, std::int32_t* x0_out,
                                                   std::int32_t* count_out);
// Non-zero keeps the sprite at *x_io (preset to its 9-bit x) instead of wrapping.
using PpuObjKeepXByAttr = int (*)(std::uint32_t oam_index, std::uint16_t attr0, std::uint16_t attr1,
                                  std::uint16_t attr2, std::int32_t* x_io);
using PpuObjKeepXByPos = int (*)(std::int32_t x9, std::int32_t* x_io);

inline constexpr std::uint32_t kPpuObjLineRecordSize = 6;

extern int g_ppu_view_offset; // >= 0: picture column, instead of the left margin
extern PpuBgColumnRemap g_ppu_bg_column_remap;
extern std::uint32_t g_ppu_bg_column_remap_mask; // bits 0-3: BG0-BG3
extern PpuBgColumnPolicy g_ppu_bg_column_policy;
extern std::uint32_t g_ppu_bg_column_policy_mask;
extern int g_ppu_pillarbox;   // both side margins black; no extra lines
extern int g_ppu_margin_fill; // compose margins whatever the windows say
extern PpuExtendedViewProvider g_ppu_extended_view_provider;
extern PpuAffineFilterHook g_ppu_affine_filter_hook;
extern int g_ppu_affine_filter_enabled; // the filter hook is asked only while set
extern PpuObjLineProvider g_ppu_obj_line_provider;
extern int g_ppu_obj_clip_240; // sprites outside x 0..239 are dropped
extern PpuObjKeepXByAttr g_ppu_obj_keep_x_by_attr;
extern PpuObjKeepXByPos g_ppu_obj_keep_x_by_pos;
extern int g_ppu_blank_left_margin;  // left margin black
extern int g_ppu_blank_right_margin; // right margin black

// Every hook above except the view offset back to its start value (the
// affine filter switch included).
void ppu_reset_wide_hooks();

} // namespace gba

// Window control: which layers show and whether effects apply at each x.
// Both rectangular windows wrap around the screen edges as on hardware.
#include "gba/ppu/render/layers.hpp"

namespace gba {

namespace {

constexpr std::uint32_t kLines = 160;

// left > right wraps: [0, right) and [left, end of line). Edges past the line
// simply never match an x on it.
WindowRange horizontal_range(std::uint16_t winh) {
    return WindowRange{static_cast<std::uint32_t>(winh >> 8), winh & 0xFFu};
}

bool inside(const WindowRange& r, std::uint32_t x) {
    if (r.left <= r.right)
        return x >= r.left && x < r.right;
    return x < r.right || x >= r.left;
}

// top > bottom wraps: lines [0, bottom) and [top, 160).
bool line_inside(std::uint16_t winv, std::int32_t line) {
    if (line < 0 || line >= static_cast<std::int32_t>(kLines))
        return false;
    std::uint32_t y = static_cast<std::uint32_t>(line);
    std::uint32_t top = winv >> 8;
    std::uint32_t bottom = winv & 0xFF;
    if (top <= bottom)
        return y >= top && y < bottom;
    return y < bottom || y >= top;
}

} // namespace

WindowState ppu_window_state(const std::uint8_t* io, std::uint16_t dispcnt, std::int32_t line,
                             const std::uint8_t* obj_mask, std::uint32_t width) {
    WindowState w;
    w.enabled = (dispcnt & kDispcntWindows) != 0;
    w.win0_line = (dispcnt & kDispcntWin0) && line_inside(ppu_read16(io, kRegWin0v), line);
    w.win1_line = (dispcnt & kDispcntWin1) && line_inside(ppu_read16(io, kRegWin1v), line);
    w.winin = ppu_read16(io, kRegWinin);
    w.winout = ppu_read16(io, kRegWinout);
    w.win0 = horizontal_range(ppu_read16(io, kRegWin0h));
    w.win1 = horizontal_range(ppu_read16(io, kRegWin1h));
    w.obj_mask = obj_mask;
    w.width = width;
    return w;
}

std::uint8_t ppu_window_control(const WindowState& w, std::uint32_t x) {
    if (!w.enabled)
        return kPpuControlAll;
    if (w.win0_line && inside(w.win0, x))
        return w.winin & kPpuControlAll;
    if (w.win1_line && inside(w.win1, x))
        return (w.winin >> 8) & kPpuControlAll;
    if (w.obj_mask && w.obj_mask[x])
        return (w.winout >> 8) & kPpuControlAll;
    return w.winout & kPpuControlAll;
}

int ppu_window_control_elsewhere(const std::uint8_t* io, std::uint16_t dispcnt, std::uint32_t x,
                                 std::int32_t line) {
    const WindowState w = ppu_window_state(io, dispcnt, line, nullptr, kPpuLineWidth);
    if (!w.enabled)
        return kPpuControlAll;
    if (w.win0_line && inside(w.win0, x))
        return w.winin & kPpuControlAll;
    if (w.win1_line && inside(w.win1, x))
        return (w.winin >> 8) & kPpuControlAll;
    if (dispcnt & kDispcntObjWindow)
        return -1;
    return w.winout & kPpuControlAll;
}

} // namespace gba

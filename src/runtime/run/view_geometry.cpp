/*
 * Keeps the logical picture size in step with the window or with a view mode the player picked.
 * Each call first takes a pending request; a fixed mode is applied at once, while the adaptive
 * mode goes on to derive a size from the window, by physical pixel size or by plain aspect ratio.
 * Both ways end in one function that moves the surface, margins, published values, hooks and frame
 * buffer together, and only when the size really differs. State between calls lives in the
 * caller's ResizeView and in the objects it points to.
 */
#include "runtime/run/view_geometry.hpp"

#include "remote/touch/touch_pump.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/touch/touch_pump.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {
namespace {

constexpr std::int32_t kWidest = 896;
constexpr std::int32_t kTallest = 864;
constexpr std::int32_t kDefaultFixedWidth = 285;

struct Size {
    std::int32_t w;
    std::int32_t h;
};

// Needs w >= 240 and h >= 160, since a smaller value would wrap in the unsigned margins. The
// surface goes first because it can refuse, and at that point nothing else has changed.
bool apply_view(ResizeView& v, std::int32_t w, std::int32_t h) {
    if (!host_window_set_surface_size(*v.window, w, h))
        return false;
    gba::GbaPpu& ppu = *v.ppu;
    // An odd pixel goes to the right or bottom: a width of 285 leaves 45, split into 22 and 23.
    const std::uint32_t left = static_cast<std::uint32_t>(w - 240) / 2;
    const std::uint32_t top = static_cast<std::uint32_t>(h - 160) / 2;
    ppu.set_margins(left, static_cast<std::uint32_t>(w - 240) - left, top,
                    static_cast<std::uint32_t>(h - 160) - top);
    host_window_set_view_margins(
        *v.window, static_cast<int>(ppu.margin_left), static_cast<int>(ppu.margin_right),
        static_cast<int>(ppu.margin_top), static_cast<int>(ppu.margin_bottom));
    if (v.options->touch_handler != nullptr && !v.touch_has_window)
        touch_set_view_geometry(ppu);
    v.config->view_width = static_cast<std::int32_t>(ppu.frame_width());
    gba::ppu_publish_view_margins(ppu.margin_left, ppu.margin_right);
    const bool widened =
        (ppu.margin_left | ppu.margin_right | ppu.margin_top | ppu.margin_bottom) != 0;
    // The game is told once, at the first view with a margin on some side; margins_notified keeps
    // later sizes from repeating the call.
    if (widened && v.options->view_margins_changed != nullptr && !v.margins_notified) {
        v.options->view_margins_changed(ppu.margin_left, ppu.margin_right);
        v.margins_notified = true;
    }
    call_game_frame_hook(GameFrameHookContext{v.options, v.ppu, v.bus});
    // Existing bytes are kept and only added ones are zeroed, so the old picture no longer fits
    // the new row length and must be rendered again.
    v.frame->resize(ppu.frame_bytes(), 0);
    return true;
}

// A view mode the player picked: applied once, when a window shows it.
bool apply_request(ResizeView& v) {
    // Cleared up front, so one request is handled once, whatever comes of it.
    v.request->changed = 0;
    const std::int32_t mode = v.request->view_mode;
    const std::int32_t extended = v.options->max_view_width;
    std::int32_t w = 240;
    // With max_view_width 320, an unset width gives 285, 200 gives 240 and 400 gives 320. Modes
    // other than 1 and 2 keep 240.
    if (mode == 2) {
        const std::int32_t r = *v.fixed_width;
        if (r <= 0)
            w = extended > 240 ? std::min(kDefaultFixedWidth, extended) : 240;
        else if (r < 240)
            w = 240;
        else
            w = std::min(r, std::max(extended, 240));
    }
    *v.adaptive = mode == 1;
    host_window_set_adaptive_view(*v.window, mode == 1);
    if (mode == 1)
        return false; // the window's size decides below
    w = std::min(std::clamp(w, 240, kWidest), std::max(extended, 240));
    const gba::GbaPpu& ppu = *v.ppu;
    if (static_cast<std::uint32_t>(w) == ppu.frame_width() &&
        ppu.margin_top + ppu.margin_bottom == 0)
        return false;
    return apply_view(v, w, 160);
}

// k is the number of window pixels per logical pixel. It starts from the wanted physical size, is
// raised so the width fits hmax, and is lowered where the view would fall below 240x160. A
// 1920x1080 window with s = 4 and limits of 896x864 gives k = 4 and a 480x270 view.
Size density_size(const ResizeView& v, int ww, int wh, std::int32_t hmax, std::int32_t vmax) {
    const double fw = ww;
    const double fh = wh;
    double s = std::max(static_cast<double>(v.options->min_pixel_mm), 0.05) *
               std::max(static_cast<double>(host_window_px_per_mm(*v.window)), 0.25) *
               std::max(static_cast<double>(v.config->view_zoom), 0.25);
    s = std::max(s, fw / hmax);
    const double k =
        fh / vmax > s ? std::min(fw / 240, fh / vmax) : std::min({fw / 240, fh / 160, s});
    const double w = std::min<double>(hmax, std::max(240.0, std::floor(fw / k + 0.5)));
    const double h = std::min<double>(vmax, std::max(160.0, std::floor(fh / k + 0.5)));
    return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

// Keeps 160 lines and widens to the window's shape, and only grows in height when the width comes
// out at 240. With large enough limits, 1920x1080 gives 284x160 and 1080x1920 gives 240x427. Both
// window sides must be above zero, as each is a divisor.
Size plain_size(const ResizeView& v, int ww, int wh, std::int32_t hmax) {
    const unsigned uw = static_cast<unsigned>(ww);
    const unsigned uh = static_cast<unsigned>(wh);
    const std::int32_t w =
        std::clamp(static_cast<std::int32_t>((uw * 160 + uh / 2) / uh), 240, hmax);
    if (w != 240)
        return {w, 160};
    const std::int32_t vmax = std::clamp<std::int32_t>(v.options->max_resize_height, 160, kTallest);
    return {w, std::clamp(static_cast<std::int32_t>((uh * 240 + uw / 2) / uw), 160, vmax)};
}

} // namespace

bool update_view_geometry(ResizeView& v) {
    HostWindow& window = *v.window;
    if (v.request->changed != 0) {
        // The mark is left set while the window is closed, so the request waits for it to open.
        if (!window.open)
            return false;
        // Adaptive mode falls through after its request is noted, so the window's size is used in
        // this same call.
        if (v.request->view_mode != 1)
            return apply_request(v);
        apply_request(v);
    }
    if (!window.open)
        return false;
    ViewFlags flags{};
    if (v.options->view_flags != nullptr)
        v.options->view_flags(&flags);
    host_window_set_view_flag(window, flags.window_view_flag != 0);
    if (!*v.adaptive)
        return false;
    int ww = 0;
    int wh = 0;
    if (!host_window_window_size(window, &ww, &wh))
        return false;
    const std::int32_t hmax = std::clamp<std::int32_t>(v.options->max_resize_width, 240, kWidest);
    const std::int32_t vmax = std::clamp<std::int32_t>(v.options->max_resize_height, 160, kTallest);
    // A game that governs the view itself gets the native size, and so does a window with no area,
    // which keeps zero out of the divisions.
    Size size{240, 160};
    if (flags.game_governs_view != 0 || ww <= 0 || wh <= 0)
        size = {240, 160};
    else if (v.density)
        size = density_size(v, ww, wh, hmax, vmax);
    else
        size = plain_size(v, ww, wh, hmax);
    const gba::GbaPpu& ppu = *v.ppu;
    if (static_cast<std::uint32_t>(size.w) == ppu.frame_width() &&
        static_cast<std::uint32_t>(size.h) == ppu.frame_height())
        return false;
    if (!apply_view(v, size.w, size.h))
        return false;
    std::fprintf(stderr,
                 "[halvane:runtime] resize-driven view applied: drawable=%dx%d logical=%ux%u "
                 "margins=%u/%u\n",
                 ww, wh, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h),
                 ppu.margin_left, ppu.margin_right);
    return true;
}

} // namespace halvane

/*
 * Decides the starting view and the treatment of the BIOS intro from settings, game options,
 * environment values and mods. It prints nothing: the view's messages are collected in the
 * decision, each with a flag, and the intro line is returned as text. decide_view settles whether
 * the window drives the size, then the mode, then the requested width, and at last clamps that
 * width and splits it into margins. The order matters, because the mode and width steps read
 * resize_driven.
 */
#include "runtime/run/view_setup.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "runtime/config/value_parse.hpp"

namespace halvane {
namespace {

constexpr std::int32_t kDefaultAdaptiveWidth = 285;
constexpr std::int32_t kWidestView = 896;

// The attribute lets the compiler check the arguments against the format. Counting starts at out,
// so the format is parameter 3 and its values begin at 4.
void add(std::vector<RunMessage>& out, bool always, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void add(std::vector<RunMessage>& out, bool always, const char* format, ...) {
    // Longer text is cut to 511 characters and a terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out.push_back({always, text});
}

const char* yes_no(bool value) {
    return value ? "yes" : "no";
}

// A resize-driven view outranks a width that was set, and that outranks the saved settings. A set
// width of 300 gives mode 2 and one of 240 gives mode 0; a saved mode other than 1 or 2 counts as
// 0.
void decide_mode(const ViewInputs& in, ViewDecision& d) {
    const LaunchConfig& c = *in.config;
    const RunOptions& o = *in.options;
    const UserSettings& s = *in.settings;
    const std::int32_t settings_width = s.view_width > 0 ? s.view_width : kDefaultAdaptiveWidth;
    add(d.messages, true,
        "[halvane:runtime] resize-driven view: %s (resize_view=%d opts=%d max=%d window=%d)\n",
        d.resize_driven ? "on" : "off", c.resize_view, o.extended_view_opt_in, o.max_resize_width,
        c.window);
    if (d.resize_driven) {
        d.view_mode = 1;
        d.adaptive_width = c.view_width_set ? c.view_width : settings_width;
    } else if (c.view_width_set) {
        d.view_mode = c.view_width > kNativeViewWidth ? 2 : 0;
        d.adaptive_width = c.view_width;
    } else {
        d.view_mode = (s.view_mode == 1 || s.view_mode == 2) ? s.view_mode : 0;
        d.adaptive_width = settings_width;
    }
    if (!c.resize_view)
        return;
    add(d.messages, false,
        "[halvane:runtime] resize-driven request: capability=%s window=%s max=%u enabled=%s\n",
        yes_no(o.extended_view_opt_in), yes_no(c.window), unsigned{o.max_resize_width},
        yes_no(d.resize_driven));
    if (d.resize_driven)
        return;
    // resize_view was asked for but is off, so either the game does not allow it or, if it does,
    // the window is what is missing.
    if (!o.extended_view_opt_in || o.max_resize_width <= kNativeViewWidth)
        add(d.messages, false,
            "[halvane:runtime] resize-driven view requested, but this game has not opted in; "
            "rendering faithful/fixed view\n");
    else
        add(d.messages, false,
            "[halvane:runtime] resize-driven view requires a host window; rendering the "
            "configured fixed view\n");
}

// Later sources win: the configured width, then the environment, then the mods. The result is not
// clamped yet, so decide_view can still report what was asked for.
std::int32_t requested_width(const ViewInputs& in, ViewDecision& d) {
    const LaunchConfig& c = *in.config;
    std::int32_t request = (d.resize_driven && c.fullscreen) ? kNativeViewWidth : c.view_width;
    bool from_view_width = false;
    if (in.env_view_width != nullptr) {
        std::int32_t value = 0;
        if (parse_int_value(in.env_view_width, value) && value >= kNativeViewWidth) {
            request = value;
            from_view_width = true;
        } else {
            add(d.messages, false,
                "[halvane:runtime] ignoring invalid HALVANE_VIEW_WIDTH='%s' (expected >= 240)\n",
                in.env_view_width);
        }
    }
    // Read only when HALVANE_VIEW_WIDTH gave no usable width, so an invalid value there falls back
    // to this one.
    if (!from_view_width && in.env_widescreen != nullptr) {
        std::int32_t n = 0;
        if (parse_int_value(in.env_widescreen, n))
            apply_widescreen(n, request);
    }
    // A positive width from the mods wins, and widescreen switched off forces the native width.
    // With widescreen on but no width, the request stays as it is.
    if (in.options->view_from_mods) {
        if (in.mods_view_width > 0)
            request = in.mods_view_width;
        else if (in.mods_widescreen == 0)
            request = kNativeViewWidth;
    }
    return request;
}

} // namespace

ViewDecision decide_view(const ViewInputs& in) {
    const LaunchConfig& c = *in.config;
    const RunOptions& o = *in.options;
    ViewDecision d;
    d.density = c.view_density || o.density_view_default == 1;
    d.resize_driven = c.resize_view && o.extended_view_opt_in &&
                      o.max_resize_width > kNativeViewWidth && c.window;
    decide_mode(in, d);

    d.request = requested_width(in, d);
    std::int32_t w = std::max(d.request, kNativeViewWidth);
    // ws_wip lifts the game's own limit and leaves only the 896 ceiling. Otherwise max_view_width
    // applies, itself held between the native width and 896.
    const std::int32_t cap =
        in.ws_wip ? kWidestView
                  : std::clamp<std::int32_t>(o.max_view_width, kNativeViewWidth, kWidestView);
    w = std::min(w, cap);
    d.width = static_cast<std::uint32_t>(w);
    // For a width of 285 this gives 142 - 120 = 22 on the left and 23 on the right, the same split
    // apply_view makes.
    d.left = d.width / 2 - 120;
    d.right = d.width - 240 - d.left;
    if (!in.ws_wip && w == kNativeViewWidth && d.request != kNativeViewWidth &&
        o.max_view_width <= kNativeViewWidth)
        add(d.messages, false,
            "[halvane:runtime] extended view requested at %dx160, but this game has not opted "
            "in; rendering faithful 240x160\n",
            d.request);
    else if (w < d.request)
        add(d.messages, false,
            "[halvane:runtime] requested view %dx160 exceeds this game's validated maximum; "
            "clamping to %ux160\n",
            d.request, d.width);
    return d;
}

IntroDecision decide_intro(std::int32_t skip_intro, bool hle, bool keep_intro, bool load_state) {
    IntroDecision d;
    // 1 skips the intro in every case. -1 leaves the choice to the BIOS kind and skips only with
    // hle set and keep_intro clear. Other values play it.
    d.skip = skip_intro == 1 || (skip_intro == -1 && hle && !keep_intro);
    // With load_state the registers are left alone and the line is not to be printed, although its
    // text is still filled in.
    d.reset_registers = d.skip && !load_state;
    d.print_line = !load_state;
    d.line = std::string("bios_boot=") + (hle ? "HLE" : "LLE") + " (" +
             (d.skip ? "intro skipped" : "real intro") + ")\n";
    return d;
}

} // namespace halvane

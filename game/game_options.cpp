/*
 * Builds the options value through which the runtime learns this game's limits and defaults and
 * reaches its frame, overlay, fast-forward and menu callbacks.
 */
#include "game/cheats_menu.hpp"
#include "game/ff_button.hpp"
#include "game/game_frame.hpp"
#include "game/game_main.hpp"

const char halvane::kGameTitle[] = "Zethport";

namespace zeth {

halvane::RunOptions zeth_run_options() {
    // Fields not set below keep what the empty braces give them.
    halvane::RunOptions o{};
    o.title = halvane::kGameTitle;
    o.rom_sha1 = zeth_rom_sha1();
    o.game_id = "zeth-us";
    o.max_view_width = 448;
    o.max_resize_width = 448;
    o.max_resize_height = 160;
    o.extended_view_opt_in = 1;
    o.min_pixel_mm = 0.3f;
    o.assist_gated = 1;
    o.assist_default = 1;
    o.fast_forward_default = 4;
    o.unused_flags[2] = 9;
    o.rewind_interval = 15;
    o.touch_pad_mode = -1;
    o.touch_extra = 15;
    o.gyro_calibration = 1.0f;
    o.region = "USA";
    o.config_name = "game.toml";
    o.unused_flag = 1;
    o.frame_hook = game_frame_hook;
    // The shell hands the overlay by reference; the button takes its address.
    o.overlay_draw = [](halvane::HostOverlay& overlay) { ff_button_draw(&overlay); };
    // Reads the toggle that the overlay callback above flips, so a press counts from the next
    // query on.
    o.fast_forward_active = ff_button_active;
    o.menu_extend = cheats_menu_extend;
    o.menu_apply = cheats_menu_apply;
    return o;
}

} // namespace zeth

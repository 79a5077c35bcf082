// What the game layer tells the runtime about itself (RunOptions), the records
// the runtime hands back to the game's callbacks, and the run driver's entry.
// The options are value-initialised, filled by the game's main body and read
// only while a run lasts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/config/save_config.hpp"

namespace gba {
struct BiosImage;
}

namespace halvane {

class HostOverlay;
struct MenuModel;
struct MenuNavResult;
struct TouchFrameInput;

// One call of the game's frame hook: the picture chip's frame and geometry,
// the IO registers and the load generation.
struct GameFrameContext {
    std::uint64_t frame;
    std::uint32_t view_width; // 240 + left + right
    std::uint32_t left_margin;
    std::uint32_t right_margin;
    std::uint32_t view_height; // 160 + top + bottom
    std::uint32_t top_margin;
    std::uint32_t bottom_margin;
    const std::uint8_t* io_regs; // the 1,024 register bytes at 0x04000000
    std::uint64_t io_size;
    // Grows by one each time a savestate, rewind or suspend state replaces
    // the machine state (g_runtime_state_epoch).
    std::uint64_t state_epoch;
};

// What the game answers the resize-driven view.
struct ViewFlags {
    std::uint8_t game_governs_view; // forces 240 x 160
    std::uint8_t window_view_flag;
};

struct NetplayConfig {
    const gba::BiosImage* bios = nullptr;
    const std::vector<std::uint8_t>* rom = nullptr;
    std::string rom_sha1;
    std::string title;
    std::string lcd_profile;
    SaveConfig save;
    std::string save_path;
    std::string exe_dir;
    std::string rom_path;
    std::string bios_path;
    std::int32_t scale = 3;
    std::int32_t fullscreen = 0;
    std::uint32_t volume = 100;
    std::int32_t frame_limit = 0; // 0 = none
    std::uint8_t linear_filter = 0;
    std::uint8_t sharp_filter = 0;
    std::uint8_t show_fps = 0;
    std::uint8_t affine_filter = 0;
};

// A link that takes the run over with linked machines while `active` is set.
struct NetplayLink {
    bool active = false;
    std::function<int(NetplayLink& link, const NetplayConfig& config)> run;
};

struct RunOptions {
    std::shared_ptr<NetplayLink> netplay;
    std::string title;
    std::string rom_sha1; // expected ROM digest, hex
    std::uint32_t rom_crc32 = 0;
    std::string game_id;
    std::uint8_t view_from_mods = 0;
    std::uint16_t max_view_width = 0;
    std::uint16_t max_resize_width = 0;
    std::uint16_t max_resize_height = 0;
    std::uint8_t extended_view_opt_in = 0;
    std::uint8_t density_view_default = 0;
    float min_pixel_mm = 0.0f;
    void (*view_flags)(ViewFlags* out) = nullptr;
    std::uint8_t resume_suspend_at_start = 0;
    std::uint8_t host_flag = 0;
    std::uint8_t backend_flag = 0;
    std::uint8_t show_fps = 0;
    std::uint8_t assist_gated = 0;
    std::uint8_t assist_default = 0;
    std::uint8_t fast_forward_default = 0;
    std::uint8_t unused_flags[3] = {}; // not read in this build
    std::uint8_t rewind_seconds = 0;
    std::uint8_t rewind_interval = 0;
    bool (*fast_forward_active)() = nullptr;
    void (*view_margins_changed)(std::uint32_t left, std::uint32_t right) = nullptr;
    void (*frame_hook)(const GameFrameContext* context) = nullptr;
    // The keys the game synthesizes from each frame's touch input (KEYINPUT
    // layout, active-low); null: the game takes no touch input.
    std::uint16_t (*touch_handler)(const TouchFrameInput* frame) = nullptr;
    std::uint32_t touch_claims = 0;
    std::int32_t touch_pad_mode = 0;
    std::int32_t touch_extra = 0;
    void (*overlay_draw)(HostOverlay& overlay) = nullptr;
    // Nonzero when the request line was the game's; its reply is appended
    // through `append` to `ctx`.
    int (*tcp_command_hook)(const char* command,
                            void (*append)(std::string* ctx, const char* text, std::size_t len),
                            std::string* ctx) = nullptr;
    void (*diagnostics_hook)(std::string* out) = nullptr;
    std::uint8_t solar_present = 0;
    std::uint8_t (*solar_level)() = nullptr;
    std::uint8_t mobile_platform = 0;
    float gyro_calibration = 0.0f;
    std::string region;
    std::string config_name;
    std::uint8_t unused_flag = 0; // not read in this build
    std::uint8_t log_gyro_calibration = 0;
    void (*menu_extend)(void* context, MenuModel* menu) = nullptr;
    void* menu_extend_context = nullptr;
    // Called after each pause-menu change, once the settings file was written
    // (or failed to be); its answer is the change callback's.
    std::int32_t (*menu_apply)(void* context, const MenuModel* menu,
                               const MenuNavResult* result) = nullptr;
    void* menu_apply_context = nullptr;
};

// The whole run; answers the process exit code. argv[0] is the program path.
int run_game(int argc, const char* const* argv, const RunOptions& options);

} // namespace halvane

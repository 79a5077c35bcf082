// Any file text: the reader must not crash, a refusal carries a message, and
// the values it takes stay within their limits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/config/game_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    halvane::LaunchConfig config;
    std::string region;
    std::string error;
    if (!halvane::read_game_config_text(text, "/fuzz/game.toml", config, &region, &error) &&
        error.empty())
        std::abort();
    if (config.view_width < 240 || config.save_type > 4 ||
        !(config.touch_pad_scale >= 0.5f && config.touch_pad_scale <= 1.5f))
        std::abort();
    return 0;
}

// Any argument vector: the parser and the pre-scan must not crash, a refusal
// carries a message, and accepted values stay within their option's limits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/config/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes.
    std::vector<std::string> words(1, "zethport");
    words.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    const int argc = static_cast<int>(argv.size());

    halvane::LaunchConfig config;
    halvane::scan_config_path(argc, argv.data(), config);
    std::string error;
    if (!halvane::parse_command_line(argc, argv.data(), config, &error) && error.empty())
        std::abort();
    if (config.volume > 100 || config.scale < 1 || config.scale > 8 || config.fullscreen < 0 ||
        config.fullscreen > 2 || config.tcp_port < 0 || config.tcp_port > 65535 ||
        config.observe_port < 0 || config.observe_port > 65535 || config.view_width < 240 ||
        config.frames < -1 || !(config.lcd_boost >= 1.0f && config.lcd_boost <= 3.0f) ||
        !(config.touch_pad_scale >= 0.5f && config.touch_pad_scale <= 1.5f))
        std::abort();
    return 0;
}

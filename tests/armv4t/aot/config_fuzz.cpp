// The translation configuration reader on arbitrary text, against a small
// image whose bytes it may read for jump tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "armv4t/aot/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> v(0x400);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint8_t>(i * 37 + 11);
        return v;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool bios = size > 0 && (data[0] & 1) != 0;
    const armv4t::aot::ImageWindow window{bios ? armv4t::aot::ImageKind::kBios
                                               : armv4t::aot::ImageKind::kRom,
                                          bios ? 0u : 0x08000000u, image.size(), image.data()};
    armv4t::aot::TranslationConfig config;
    std::string error;
    if (!armv4t::aot::parse_translation_config(text, "fuzz.toml", window, config, &error) &&
        error.empty())
        __builtin_trap(); // a refusal always says why
    return 0;
}

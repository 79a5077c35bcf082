// Random "state.toml" texts: no crash, and whatever the reader keeps is
// written so that the same packages read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/catalog/mod_state_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    halvane::ModCatalog catalog;
    halvane::read_mod_state_text(std::string_view(reinterpret_cast<const char*>(data), size),
                                 catalog.user_state);
    std::map<std::string, halvane::ModPackageState> back;
    halvane::read_mod_state_text(halvane::format_mod_state(catalog), back);
    if (back.size() != catalog.user_state.size())
        std::abort();
    for (const auto& [id, state] : catalog.user_state) {
        const auto it = back.find(id);
        if (it == back.end() || it->second.version != state.version)
            std::abort();
    }
    return 0;
}

// Random manifest bytes: no crash, and what is accepted keeps the rules the
// rest of the catalog relies on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/catalog/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    halvane::ModPackage pkg;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!halvane::parse_mod_manifest(text, pkg, &error)) {
        for (char ch : error) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c > 0x7E)
                std::abort(); // a message must not carry control bytes
        }
        return 0;
    }
    if (!halvane::mod_id_valid(pkg.id) || pkg.version.empty() ||
        pkg.version.find('/') != std::string::npos || pkg.features.empty() ||
        pkg.features.size() > halvane::kMaxManifestEntries)
        std::abort();
    return 0;
}

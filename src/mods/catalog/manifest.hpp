// Reading one package's "manifest.toml" into a ModPackage and checking it.
// Manifests are untrusted: the size and every list are bounded, and file text
// that a message repeats (keys, section names) is shown as printable ASCII.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "mods/catalog/mod_catalog.hpp"

namespace halvane {

inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;
// Per list: targets, features, options, assets, one option's choices, one feature's plugins.
inline constexpr std::size_t kMaxManifestEntries = 1024;

// Fills `package` (a default one) from the file; false with one message in
// `error` (may be null), the package then partly filled.
bool read_mod_manifest(const std::filesystem::path& path, ModPackage& package, std::string* error);
// The same for the file's bytes.
bool parse_mod_manifest(std::string_view bytes, ModPackage& package, std::string* error);

} // namespace halvane

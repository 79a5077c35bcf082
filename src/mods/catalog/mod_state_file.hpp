// The user's mod choices on disk ("state.toml" in the mods root): the reader,
// which ignores what it does not understand, and the writer, which publishes
// the whole file at once or leaves the old one as it was. Also the path texts
// the catalog loader compares and shows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "mods/catalog/mod_catalog.hpp"

namespace halvane {

// A larger "state.toml" is refused unread.
inline constexpr std::size_t kMaxModStateBytes = std::size_t{16} << 20;

// Merges the entries of a "state.toml" text into `user_state`; malformed
// lines are skipped.
void read_mod_state_text(std::string_view text, std::map<std::string, ModPackageState>& user_state);
// The whole file as `write_mod_state` writes it.
std::string format_mod_state(const ModCatalog& catalog);
// Replaces "state.toml" in the catalog's mods root; false with the message in
// `error` (may be null), the old file then unchanged.
bool write_mod_state(const ModCatalog& catalog, std::string* error);

// A double-quoted text that toml_parse_string reads back to the same bytes.
std::string toml_quote(std::string_view text);

// The path's bytes when they are valid UTF-8; false (and `out` untouched) otherwise.
bool path_to_utf8(const std::filesystem::path& path, std::string& out);
// The path for a message line: valid UTF-8 as it stands, every other byte and
// every control byte as "?".
std::string path_for_message(const std::filesystem::path& path);

} // namespace halvane

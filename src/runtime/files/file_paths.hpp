// Path texts (UTF-8) around the program's own directory, and the one-line
// remembered-path files kept there ("rom.cfg", "bios.cfg", "asset.cfg").
#pragma once

#include <filesystem>
#include <string>

namespace halvane {

// "." for an empty text or one without a parent part; else the parent of the
// absolute path (of the path itself when it cannot be made absolute).
std::string parent_dir(const std::string& path);
std::string join_dir_file(const std::string& dir, const std::string& file);
// The file `name` in the directory of `base_path`.
std::string config_path_beside(const std::string& base_path, const std::string& name);
std::string path_to_utf8(const std::filesystem::path& path);

// First line without trailing CR/LF; "" when the file cannot be read.
std::string read_remembered_path(const std::string& remember_path);
// Replaces the file with `path` and one line feed; a failed write is skipped.
void remember_file_path(const std::string& remember_path, const std::string& path);

} // namespace halvane

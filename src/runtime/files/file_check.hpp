// Choosing, checking and remembering a file the player supplies (BIOS, ROM,
// mod assets). The path comes from the caller, else the remembered-path file
// beside the executable, else an open-file dialog asked until the player picks
// an acceptable file or cancels. Refusals come back as text in the result; the
// only line printed here names a given path that was passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvane {
namespace platform {
class FileDialogs;
}

struct FileCheckRequest {
    std::string label; // names the file in messages; dialog title when `title` is empty
    // (description, pattern) pairs of NUL-terminated texts, ended by an empty
    // text, e.g. "GBA ROM (*.gba;*.GBA)\0*.gba;*.GBA\0All Files (*.*)\0*.*\0"; may be null.
    const char* filters = nullptr;
    std::string title;
    std::string remember_file;        // e.g. "rom.cfg", kept beside the base path
    std::uint64_t expected_size = 0;  // 0 = any
    std::string expected_sha1;        // hex, any case; empty = any
    std::uint32_t expected_crc32 = 0; // 0 = any
    std::uint8_t mismatch_is_error = 0;
    std::uint8_t remember = 0;
    // A file accepted with a digest warning is neither remembered nor taken
    // from the remembered path, so a wrong file cannot lock the dialog out.
    std::uint8_t remember_needs_match = 0;
};

struct FileCheckResult {
    std::uint8_t ok = 0;
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::string sha1; // 40 lowercase hex digits once the file was read
    std::uint32_t crc32 = 0;
    std::string warning; // digest differs, file still accepted
    std::string error;   // why the file was refused
};

FileCheckResult verify_file(const FileCheckRequest& request, const std::string& path);

// For a path another picker chose: no remembered path, no dialog.
FileCheckResult verify_selected_file(const std::string& path, const FileCheckRequest& request);

// `base_path` is the program path as started (its directory holds the
// remembered-path file).
FileCheckResult choose_and_verify_file(const std::string& given_path,
                                       const FileCheckRequest& request,
                                       const std::string& base_path, bool force_dialog,
                                       platform::FileDialogs& dialogs);
// As above with the system's dialogs.
FileCheckResult choose_and_verify_file(const std::string& given_path,
                                       const FileCheckRequest& request,
                                       const std::string& base_path, bool force_dialog);

} // namespace halvane

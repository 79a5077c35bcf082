/*
 * Fills in the BIOS and ROM requests from the launch config; nothing is opened or checked here.
 */
#include "runtime/files/file_requests.hpp"

namespace halvane {

FileCheckRequest bios_file_request(const LaunchConfig& config,
                                   const std::string& builtin_bios_sha1) {
    FileCheckRequest r;
    r.label = "GBA BIOS";
    // The written final \0 and the literal's own terminator together form the empty text that ends
    // the list.
    r.filters = "GBA BIOS (*.bin;*.BIN)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";
    r.title = "Select your GBA BIOS dump (gba_bios.bin)";
    r.remember_file = "bios.cfg";
    r.expected_size = 16384;
    r.expected_sha1 = config.bios_sha1.empty() ? builtin_bios_sha1 : config.bios_sha1;
    r.expected_crc32 = config.bios_crc32;
    r.mismatch_is_error = 0;
    // remember_needs_match stays 0, so a mismatched BIOS from a given path is remembered and
    // accepted again at the next start.
    r.remember = 1;
    return r;
}

FileCheckRequest rom_file_request(const LaunchConfig& config) {
    FileCheckRequest r;
    r.label = config.title.empty() ? "game ROM" : config.title;
    r.filters = "GBA ROM (*.gba;*.GBA)\0*.gba;*.GBA\0All Files (*.*)\0*.*\0";
    r.title = "Select the game ROM (.gba)";
    r.remember_file = "rom.cfg";
    r.expected_size = 0;
    r.expected_sha1 = config.rom_sha1;
    r.expected_crc32 = config.rom_crc32;
    r.mismatch_is_error = 0;
    r.remember = 1;
    r.remember_needs_match = 1;
    return r;
}

} // namespace halvane

// The run driver's two file requests: the BIOS dump and the game ROM.
#pragma once

#include <string>

#include "runtime/config/launch_config.hpp"
#include "runtime/files/file_check.hpp"

namespace halvane {

// Expects the configured BIOS digest, else `builtin_bios_sha1`; 16,384 bytes.
FileCheckRequest bios_file_request(const LaunchConfig& config,
                                   const std::string& builtin_bios_sha1);
// Any size; the digest is checked strictly by the run driver afterwards, so a
// mismatch here is a warning and such a file is never remembered.
FileCheckRequest rom_file_request(const LaunchConfig& config);

} // namespace halvane

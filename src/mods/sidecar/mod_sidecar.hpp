// Mod state in a file of its own, for plugins: one identity text and one
// payload in a checksummed "GBAMODS1" file per slot of a directory. A write
// stages K".tmp", keeps the previous valid version as K".bak" and renames the
// new one over K".mods"; a read falls back to the backup when the current file
// is missing or damaged. Messages are returned, never printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvane {

inline constexpr std::size_t kSidecarHeaderBytes = 24;
inline constexpr std::size_t kSidecarMaxIdentityBytes = 256;
inline constexpr std::size_t kSidecarMaxPayloadBytes = 0x1000000;

// What mod_sidecar_read_slot found in one file.
enum SidecarSlot : int {
    kSidecarSlotValid = 0,
    kSidecarSlotAbsent = 1,
    kSidecarSlotInvalid = 2, // unreadable, damaged or not this format
    kSidecarSlotOtherIdentity = 3,
};

bool gba_mod_write_sidecar(const std::filesystem::path& directory, const std::string& slot_key,
                           const std::string& identity, const std::vector<std::uint8_t>& payload,
                           std::string* error);
// On success the payload replaces `payload`'s content.
bool gba_mod_read_sidecar(const std::filesystem::path& directory, const std::string& slot_key,
                          const std::string& identity, std::vector<std::uint8_t>* payload,
                          std::string* error);

// 1 to 48 bytes of letters, digits, '-' and '_', starting alphanumeric; folded
// to lower case.
bool mod_state_slot_key(const std::string& key, std::string* normalised, std::string* error);
// "C:" and "C:mods" name a folder relative to a drive's current one; refused
// on every host.
bool path_is_drive_relative(const std::filesystem::path& directory);
// One file; a SidecarSlot value. The payload is stored only for a valid file.
int mod_sidecar_read_slot(const std::filesystem::path& file, const std::string& identity,
                          std::vector<std::uint8_t>* payload);
std::string mod_sidecar_path(const std::string& key, const std::string& suffix);

// Test seam: asked at each step of a write that can fail on a real disk;
// answering true makes that step fail.
enum class SidecarWriteStep { kWrite, kClose, kFlush, kBackupRename, kFinalRename };
using SidecarWriteFault = bool (*)(SidecarWriteStep step);
void set_sidecar_write_fault_for_tests(SidecarWriteFault fault);

} // namespace halvane

// The launcher window that asks for the ROM and BIOS before a run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace halvane {

struct LauncherRequest {
    const char* base_path = nullptr; // the program path; null without arguments
    std::uint32_t flags = 1;
    std::uint32_t reserved[2] = {};
};

struct LauncherResult {
    enum Status : std::int32_t { kNone = 0, kPlay = 1, kQuit = 2 };
    std::int32_t status = kNone;
    std::string rom_path;
    std::string bios_path; // empty: none chosen
};

class LauncherBackend {
public:
    virtual ~LauncherBackend() = default;
    virtual LauncherResult run(const LauncherRequest& request) = 0;
};

// Null when this build has no launcher window.
std::unique_ptr<LauncherBackend> make_launcher_backend();

} // namespace halvane

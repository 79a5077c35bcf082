// What the launcher reaches beyond the window backend's function table, and
// the launcher built on a table, a host and dialogs of the caller's choosing.
#pragma once

#include <memory>

#include "host/hostlib/raylib_table.hpp"
#include "host/launcher/launcher.hpp"

namespace halvane {
namespace platform {
class FileDialogs;
}

using hostlib::FilePathList;

// The library calls the table has no slot for, named like them.
class LauncherHost {
public:
    virtual ~LauncherHost() = default;
    virtual Image LoadImage(const char* path) = 0;
    virtual void UnloadImage(Image image) = 0;
    virtual void SetWindowFocused() = 0;
    virtual bool IsFileDropped() = 0;
    virtual FilePathList LoadDroppedFiles() = 0;
    virtual void UnloadDroppedFiles(FilePathList files) = 0;
    virtual bool IsGamepadButtonPressed(int pad, int button) = 0;
    virtual void DrawRectangleRoundedLinesEx(Rectangle rec, float roundness, int segments,
                                             float thick, Color color) = 0;
    // With a trailing '/'.
    virtual const char* GetApplicationDirectory() = 0;
};

// Borrowed for the backend's lifetime.
struct LauncherSeams {
    RaylibApi* api = nullptr;
    LauncherHost* host = nullptr;
    platform::FileDialogs* dialogs = nullptr;
    const char* title = nullptr; // null: none
};

std::unique_ptr<LauncherBackend> make_launcher_backend(const LauncherSeams& seams);

} // namespace halvane

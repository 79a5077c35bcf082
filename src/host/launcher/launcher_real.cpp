// The launcher on the real host library and the system's file dialogs.
#include <cstdlib>

#include "host/backend/raylib_api.hpp"
#include "host/hostlib/hostlib.hpp"
#include "host/launcher/launcher_host.hpp"
#include "platform/file_dialogs.hpp"

namespace halvane {
namespace {

// Passes each call straight to the host library function of the same name and keeps no state, so
// the library's pairing rules apply unchanged: a loaded image or drop list has to go back through
// its matching unload call.
class HostlibLauncherHost final : public LauncherHost {
public:
    Image LoadImage(const char* path) override { return hostlib::LoadImage(path); }
    void UnloadImage(Image image) override { hostlib::UnloadImage(image); }
    void SetWindowFocused() override { hostlib::SetWindowFocused(); }
    bool IsFileDropped() override { return hostlib::IsFileDropped(); }
    FilePathList LoadDroppedFiles() override { return hostlib::LoadDroppedFiles(); }
    void UnloadDroppedFiles(FilePathList files) override { hostlib::UnloadDroppedFiles(files); }
    bool IsGamepadButtonPressed(int pad, int button) override {
        return hostlib::IsGamepadButtonPressed(pad, button);
    }
    void DrawRectangleRoundedLinesEx(Rectangle rec, float roundness, int segments, float thick,
                                     Color color) override {
        hostlib::DrawRectangleRoundedLinesEx(rec, roundness, segments, thick, color);
    }
    // The library owns the returned text; callers copy it and must not free it.
    const char* GetApplicationDirectory() override { return hostlib::GetApplicationDirectory(); }
};

} // namespace

std::unique_ptr<LauncherBackend> make_launcher_backend() {
    // Tested ahead of the statics below, so neither object is constructed when there is no
    // display.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return nullptr;
    // Process-wide like the library table: the backend only borrows them.
    static HostlibLauncherHost host;
    static platform::SystemFileDialogs dialogs;
    // This struct may be a local because the backend copies it; the host and dialogs it points to
    // are static and outlive every backend.
    LauncherSeams seams;
    seams.api = default_raylib_api();
    seams.host = &host;
    seams.dialogs = &dialogs;
    seams.title = kGameTitle;
    return make_launcher_backend(seams);
}

} // namespace halvane

// No launcher window is built yet.
#include "host/launcher/launcher.hpp"

namespace halvane {

std::unique_ptr<LauncherBackend> make_launcher_backend() {
    return nullptr;
}

} // namespace halvane

// Linked into window tests. GLFW unloads the GL driver when the window closes;
// LeakSanitizer can name the driver's frames (and the suppressions match them)
// only while it is loaded, so the driver stays loaded for the whole process.
#include <dlfcn.h>

#include <initializer_list>

namespace {

[[maybe_unused]] const bool g_driver_pinned = [] {
    for (const char* lib : {"libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
    return true;
}();

} // namespace

// The window: GLFW set-up and teardown, the frame loop and pacing, monitors,
// dropped files, the clock and the trace log.
#include "host/hostlib/context.hpp"
#include "host/hostlib/hostlib.hpp"
#include "host/hostlib/testing.hpp"
#include "platform/clock.hpp"
#include "platform/exe_dir.hpp"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace hostlib {
namespace detail {

// An atomic, so the total can be raised and read from different threads without a lock.
std::atomic<std::uint64_t> g_calls{0};
Window g_window;

namespace {

// The text of the latest GLFW error, held until take_glfw_error collects it; a newer error
// overwrites an older one.
std::string g_glfw_error;
std::uint64_t g_time_origin_ns = 0;
// A flag of its own marks the clock as started, so no value of g_time_origin_ns has to stand for
// "not yet".
bool g_time_started = false;

void on_glfw_error(int, const char* description) {
    g_glfw_error = description ? description : "";
}

// GLFW reports the size in pixels and the size in screen units separately, and on scaled displays
// they differ. Each of the two callbacks updates its own pair and passes on the other pair as last
// known, so the renderer gets all four numbers.
void on_framebuffer_size(GLFWwindow*, int w, int h) {
    g_window.fb_w = w;
    g_window.fb_h = h;
    render_set_screen(g_window.screen_w, g_window.screen_h, w, h);
}

void on_window_size(GLFWwindow*, int w, int h) {
    g_window.screen_w = w;
    g_window.screen_h = h;
    render_set_screen(w, h, g_window.fb_w, g_window.fb_h);
}

// The path array belongs to GLFW and is gone once the callback returns, so each path is copied.
// Several drops add up in the list until UnloadDroppedFiles empties it.
void on_drop(GLFWwindow*, int count, const char** paths) {
    for (int i = 0; i < count; ++i) {
        g_window.dropped.emplace_back(paths[i]);
    }
}

// Answers null for an index out of range or when GLFW has no monitors, so callers must check
// before they ask for a video mode.
GLFWmonitor* monitor_at(int index) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (!monitors || index < 0 || index >= count) {
        return nullptr;
    }
    return monitors[index];
}

// Serves both CloseWindow and each failure in InitWindow, so it must cope with a window that was
// never created. Ending GLFW is harmless even when glfwInit failed.
void destroy_window() {
    if (g_window.handle) {
        glfwDestroyWindow(g_window.handle);
    }
    glfwTerminate();
    // Everything goes back to the defaults of a new Window, frame pacing and pending drops
    // included. Only the config flags are carried over, so a later InitWindow still honours them.
    Window fresh;
    fresh.config_flags = g_window.config_flags;
    g_window = std::move(fresh);
}

} // namespace

// Swapping with an empty string hands the text over and clears it in one step, so one error is not
// reported twice.
std::string take_glfw_error() {
    std::string text;
    text.swap(g_glfw_error);
    return text;
}

void install_glfw_error_callback() {
    glfwSetErrorCallback(on_glfw_error);
}

} // namespace detail

using namespace detail;

std::uint64_t library_call_count() {
    // Relaxed order is enough, since the number alone is read and no other data is published
    // through it.
    return g_calls.load(std::memory_order_relaxed);
}

void flush_drawing() {
    batch_flush();
}

// The flags are only stored here; InitWindow reads them, so they must be set before it to have an
// effect on the window.
void SetConfigFlags(unsigned int flags) {
    note_call();
    g_window.config_flags = flags;
}

void InitWindow(int width, int height, const char* title) {
    note_call();
    // The clock starts at the first call, even if the window then fails to open, and is not
    // restarted by closing and reopening the window.
    if (!g_time_started) {
        g_time_started = true;
        g_time_origin_ns = halvane::platform::default_clock().now_ns();
    }
    if (g_window.ready) {
        return;
    }
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "hostlib: InitWindow failed: %s\n", why.c_str());
        destroy_window();
    };
    install_glfw_error_callback();
    // Throws away any text left from earlier, so a failure below reports its own cause.
    take_glfw_error();
    if (!glfwInit()) {
        fail(take_glfw_error());
        return;
    }
    const unsigned int flags = g_window.config_flags;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, (flags & FLAG_WINDOW_RESIZABLE) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, (flags & FLAG_MSAA_4X_HINT) ? 4 : 0);
    if (width <= 0 || height <= 0) {
        fail("window size must be positive");
        return;
    }
    GLFWwindow* window = glfwCreateWindow(width, height, title ? title : "", nullptr, nullptr);
    if (!window) {
        fail(take_glfw_error());
        return;
    }
    // Stored before the remaining checks, so that fail can destroy the window through
    // destroy_window.
    g_window.handle = window;
    glfwMakeContextCurrent(window);
    // The version can only be asked once a context is current. It is major times ten plus minor,
    // so 33 means 3.3.
    if (epoxy_gl_version() < 33) {
        fail("OpenGL 3.3 is not available");
        return;
    }
    glfwSwapInterval((flags & FLAG_VSYNC_HINT) ? 1 : 0);
    // The sizes are read back instead of taken from the arguments, because the window system may
    // grant another size.
    glfwGetWindowSize(window, &g_window.screen_w, &g_window.screen_h);
    glfwGetFramebufferSize(window, &g_window.fb_w, &g_window.fb_h);
    std::string error;
    if (!render_init(&error)) {
        fail(error);
        return;
    }
    render_set_screen(g_window.screen_w, g_window.screen_h, g_window.fb_w, g_window.fb_h);
    glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
    glfwSetWindowSizeCallback(window, on_window_size);
    glfwSetDropCallback(window, on_drop);
    input_reset();
    input_install_callbacks(window);
    glfwGetCursorPos(window, &g_window.input.mouse_x, &g_window.input.mouse_y);
    // Previous and current position start out equal, so the first frame sees no mouse movement.
    g_window.input.mouse_prev_x = g_window.input.mouse_x;
    g_window.input.mouse_prev_y = g_window.input.mouse_y;
    // Must come before the full-screen step, because SetWindowState does nothing while the window
    // is not ready.
    g_window.ready = true;
    if (flags & FLAG_FULLSCREEN_MODE) {
        SetWindowState(FLAG_FULLSCREEN_MODE);
    }
}

void CloseWindow() {
    note_call();
    if (!g_window.handle && !g_window.ready) {
        return;
    }
    // The renderer shuts down while the window and its GL context still exist; destroy_window
    // takes both away.
    if (g_window.ready) {
        render_shutdown();
    }
    destroy_window();
}

bool IsWindowReady() {
    note_call();
    return g_window.ready;
}

void SetWindowTitle(const char* title) {
    note_call();
    if (g_window.ready) {
        glfwSetWindowTitle(g_window.handle, title ? title : "");
    }
}

void SetWindowSize(int width, int height) {
    note_call();
    if (g_window.ready && width > 0 && height > 0) {
        glfwSetWindowSize(g_window.handle, width, height);
    }
}

// Turns on the given flags and leaves the others alone; ClearWindowState is the way to turn one
// off.
void SetWindowState(unsigned int flags) {
    note_call();
    if (!g_window.ready) {
        return;
    }
    GLFWwindow* w = g_window.handle;
    if (flags & FLAG_WINDOW_RESIZABLE) {
        glfwSetWindowAttrib(w, GLFW_RESIZABLE, GLFW_TRUE);
    }
    // Skipped when already full screen, or the saved windowed rectangle would be overwritten with
    // the full-screen one. The monitor's own current mode is used, so its resolution does not
    // change.
    if ((flags & FLAG_FULLSCREEN_MODE) && !glfwGetWindowMonitor(w)) {
        GLFWmonitor* monitor = monitor_at(GetCurrentMonitor());
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode) {
            glfwGetWindowPos(w, &g_window.windowed_x, &g_window.windowed_y);
            glfwGetWindowSize(w, &g_window.windowed_w, &g_window.windowed_h);
            glfwSetWindowMonitor(w, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        }
    }
}

void ClearWindowState(unsigned int flags) {
    note_call();
    if (!g_window.ready) {
        return;
    }
    GLFWwindow* w = g_window.handle;
    if (flags & FLAG_WINDOW_RESIZABLE) {
        glfwSetWindowAttrib(w, GLFW_RESIZABLE, GLFW_FALSE);
    }
    // Puts the window back at the position and size that SetWindowState saved. Skipped for a
    // window that is not full screen.
    if ((flags & FLAG_FULLSCREEN_MODE) && glfwGetWindowMonitor(w)) {
        glfwSetWindowMonitor(w, nullptr, g_window.windowed_x, g_window.windowed_y,
                             g_window.windowed_w, g_window.windowed_h, GLFW_DONT_CARE);
    }
}

void SetWindowFocused() {
    note_call();
    if (g_window.ready) {
        glfwFocusWindow(g_window.handle);
    }
}

void SetTargetFPS(int fps) {
    note_call();
    // Whole nanoseconds per frame: 60 gives 16,666,666. Zero or a negative rate turns pacing off.
    g_window.frame_period_ns = fps > 0 ? 1000000000ull / static_cast<unsigned>(fps) : 0;
    // Zero makes EndDrawing start a new schedule from the current time instead of continuing one
    // with the old period.
    g_window.next_frame_ns = 0;
}

bool WindowShouldClose() {
    note_call();
    if (!g_window.ready) {
        // Answering true without a window lets a main loop end at once when InitWindow failed.
        return true;
    }
    return glfwWindowShouldClose(g_window.handle) != 0;
}

int GetScreenWidth() {
    note_call();
    return g_window.ready ? g_window.screen_w : 0;
}

int GetScreenHeight() {
    note_call();
    return g_window.ready ? g_window.screen_h : 0;
}

// A full-screen window is matched by its monitor handle, a windowed one by the monitor that holds
// its centre. Falls back to 0 when neither matches, for example when the centre is off every
// screen.
int GetCurrentMonitor() {
    note_call();
    if (!g_window.ready) {
        return 0;
    }
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* full = glfwGetWindowMonitor(g_window.handle);
    int wx = 0, wy = 0;
    glfwGetWindowPos(g_window.handle, &wx, &wy);
    const int cx = wx + g_window.screen_w / 2, cy = wy + g_window.screen_h / 2;
    for (int i = 0; i < count; ++i) {
        if (full == monitors[i]) {
            return i;
        }
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        // The right and bottom edges are exclusive, so neighbouring monitors never both match.
        // With two 1920-wide screens side by side, a window at x 1800 that is 400 wide has its
        // centre at 2000 and belongs to the second.
        if (!full && mode && cx >= mx && cx < mx + mode->width && cy >= my &&
            cy < my + mode->height) {
            return i;
        }
    }
    return 0;
}

int GetMonitorRefreshRate(int monitor) {
    note_call();
    if (!g_window.ready) {
        return 0;
    }
    GLFWmonitor* m = monitor_at(monitor);
    const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
    return mode ? mode->refreshRate : 0;
}

int GetMonitorCount() {
    note_call();
    if (!g_window.ready) {
        return 0;
    }
    int count = 0;
    glfwGetMonitors(&count);
    return count;
}

// Sets nothing up; the work of a frame's end, from flushing to pacing, is in EndDrawing.
void BeginDrawing() {
    note_call();
}

void EndDrawing() {
    note_call();
    if (!g_window.ready) {
        return;
    }
    // Batched drawing has to reach the back buffer before the swap, or it would miss this frame.
    batch_flush();
    glfwSwapBuffers(g_window.handle);
    // GLFW runs the input, size and drop callbacks inside glfwPollEvents, so the two input calls
    // must enclose it.
    input_begin_poll();
    glfwPollEvents();
    input_end_poll();
    const std::uint64_t period = g_window.frame_period_ns;
    if (period == 0) {
        return;
    }
    halvane::platform::Clock& clock = halvane::platform::default_clock();
    const std::uint64_t now = clock.now_ns();
    // Counting from the last deadline, not from now, keeps small delays from adding up. With a 10
    // ms period and a last deadline of 100, a frame ending at 115 keeps 110; one ending at 125 is
    // over a period late (120 < 125) and restarts at 135.
    std::uint64_t next = g_window.next_frame_ns + period;
    // Far behind (or the first frame): start counting from now.
    if (g_window.next_frame_ns == 0 || next + period < now) {
        next = now + period;
    }
    clock.sleep_until_ns(next);
    g_window.next_frame_ns = next;
}

double GetTime() {
    note_call();
    if (!g_time_started) {
        return 0.0;
    }
    return static_cast<double>(halvane::platform::default_clock().now_ns() - g_time_origin_ns) /
           1e9;
}

const char* GetApplicationDirectory() {
    note_call();
    // The directory is looked up once, and the static string keeps the returned pointer valid for
    // later calls. The result ends in a slash, so a file name can be appended directly.
    static std::once_flag once;
    static std::string dir;
    std::call_once(once, [] {
        dir = halvane::platform::executable_dir();
        dir = dir.empty() ? "./" : dir + "/";
    });
    return dir.c_str();
}

void TraceLog(int level, const char* format, ...) {
    note_call();
    static const char* const names[] = {
        "", "TRACE: ", "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: ", "FATAL: "};
    // LOG_NONE and above print nothing, which also keeps the index within the seven names.
    // Negative levels print without a prefix.
    if (level >= LOG_NONE || !format) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s%s\n", names[level < 0 ? 0 : level], line);
}

bool IsFileDropped() {
    note_call();
    return !g_window.dropped.empty();
}

// Hands out copies that the caller gives back through UnloadDroppedFiles. The pending list stays
// as it is until then, so a second call returns the same paths again.
FilePathList LoadDroppedFiles() {
    note_call();
    FilePathList list{0, 0, nullptr};
    const auto& dropped = g_window.dropped;
    if (dropped.empty()) {
        return list;
    }
    list.paths = static_cast<char**>(std::calloc(dropped.size(), sizeof(char*)));
    if (!list.paths) {
        return list;
    }
    list.capacity = static_cast<unsigned>(dropped.size());
    for (const std::string& path : dropped) {
        char* copy = strdup(path.c_str());
        if (!copy) {
            // The count rises only after a successful copy, so a list cut short here still holds
            // valid paths up to its count.
            break;
        }
        list.paths[list.count++] = copy;
    }
    return list;
}

void UnloadDroppedFiles(FilePathList files) {
    note_call();
    for (unsigned i = 0; i < files.count; ++i) {
        std::free(files.paths[i]);
    }
    std::free(files.paths);
    // Releasing the list also marks the drop as handled: IsFileDropped answers false until the
    // next one.
    g_window.dropped.clear();
}

} // namespace hostlib

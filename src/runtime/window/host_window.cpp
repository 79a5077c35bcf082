/*
 * Opens and closes the host window's backend and answers the C calls that game code makes without
 * naming a window. A successful open hands the backend to the HostWindow and makes that window the
 * current one; the rumble and vibration calls reach the backend's input through that pointer.
 * Closing or destroying the window drops the pointer again, after which those calls do nothing.
 */
#include "runtime/window/host_window.hpp"
#include "runtime/window/host_calls.hpp"
#include "runtime/window/live_backend.hpp"

#include "host/backend/raylib_backend.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace halvane {
namespace {

// Not owned. It is set by a successful open and cleared when that same window releases its
// backend, so it does not outlive the window.
HostWindow* g_current = nullptr;
std::atomic<std::uint8_t> g_quit_requested{0};

// Backend input of the current facade, when it has an open backend.
Input* current_input() {
    WindowBackend* b = g_current ? live_backend(*g_current) : nullptr;
    return b ? b->input() : nullptr;
}

void release_backend(HostWindow& w) {
    if (!w.backend)
        return;
    // Closing an older window must leave a newer current one in place. The pointer is cleared
    // before close(), so a host call made while the backend shuts down finds no window.
    if (g_current == &w)
        g_current = nullptr;
    w.backend->close();
    w.backend.reset();
}

} // namespace

HostWindow::~HostWindow() {
    release_backend(*this);
}

bool host_window_available() {
    // Only X11 displays: a Wayland-only session has no window here.
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

std::unique_ptr<WindowBackend> create_window_backend(HostWindow&, int, int, int) {
    return std::make_unique<RaylibBackend>();
}

bool host_window_open(HostWindow& w, int scale, int width, int height, const char* title,
                      const char* screen, bool linear_filter, bool sharp_filter, bool adaptive_view,
                      bool backend_flag) {
    // An open window keeps its backend and settings: the new arguments are ignored, and the
    // current window does not change.
    if (w.open)
        return true;
    // A factory set on the window takes the place of the Raylib backend.
    std::unique_ptr<WindowBackend> backend = w.factory
                                                 ? w.factory(w, scale, width, height)
                                                 : create_window_backend(w, scale, width, height);
    if (!backend)
        return false;
    BackendConfig config;
    config.scale = scale;
    config.width = width;
    config.height = height;
    config.title = title;
    config.screen = screen;
    config.window_mode = 0;
    config.linear_filter = linear_filter;
    config.sharp_scaling = sharp_filter;
    config.game_flag = backend_flag;
    config.adaptive_view = adaptive_view;
    const BackendStatus status = backend->open(config);
    // On failure the local pointer destroys the backend and the window stays closed, with the
    // current window untouched.
    if (status.code != 0) {
        std::fprintf(stderr, "host_window: backend open failed (%s)\n",
                     status.message ? status.message : "no detail");
        return false;
    }
    w.backend = std::move(backend);
    // live_backend needs both this flag and the pointer, so the backend is handed over only after
    // its open succeeded.
    w.open = true;
    g_current = &w;
    return true;
}

// May be called on a window that is not open: there is then no backend to release.
void host_window_close(HostWindow& w) {
    release_backend(w);
    w.open = false;
}

WindowBackend* host_window_backend(HostWindow& w) {
    return w.backend.get();
}

HostWindow* host_window_current() {
    return g_current;
}

void host_noop(std::size_t) {}

// Forgets the current window without closing it; its owner still holds the backend.
void host_window_reset_for_test() {
    g_current = nullptr;
    g_quit_requested.store(0);
}

} // namespace halvane

extern "C" {

void host_haptic_pulse(int ms, float strength) {
    if (halvane::Input* in = halvane::current_input())
        in->rumble(ms, strength);
}

void host_rumble(float strength, int ms) {
    if (ms == 0)
        return;
    halvane::Input* in = halvane::current_input();
    if (!in)
        return;
    const bool dual = in->has_dual_motor();
    // Looked up again: the window may have gone while the pad was asked.
    in = halvane::current_input();
    if (!in)
        return;
    // The single-motor path caps the time: 90000 ms becomes 60000. The dual path passes the time
    // on as it is, at equal strength on both sides.
    if (dual)
        in->vibrate(strength, strength, static_cast<unsigned>(ms));
    else
        in->rumble(std::min(ms, 60000), strength);
}

void host_vibrate(float left, float right, int ms) {
    if (halvane::Input* in = halvane::current_input())
        in->vibrate(left, right, static_cast<unsigned>(ms));
}

bool host_query_capability() {
    halvane::HostWindow* w = halvane::host_window_current();
    return w != nullptr && halvane::host_window_query_capability(*w);
}

bool host_quit_requested() {
    // The exchange sets the flag and returns its old value in one atomic step, so of several
    // threads asking at once just one gets false.
    return halvane::g_quit_requested.exchange(1) != 0;
}

} // extern "C"

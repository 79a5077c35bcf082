// The library's process-wide state, shared by its source files only.
#pragma once

#include "host/hostlib/types.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace hostlib::detail {

extern std::atomic<std::uint64_t> g_calls;
inline void note_call() {
    g_calls.fetch_add(1, std::memory_order_relaxed);
}

constexpr int kKeyCount = 349; // GLFW_KEY_LAST + 1
constexpr int kKeyQueue = 16;
constexpr int kMouseButtons = 8;
constexpr int kGamepads = 4;

struct InputState {
    unsigned char key_down[kKeyCount] = {};
    unsigned char key_pressed[kKeyCount] = {}; // a press arrived during the last poll
    int key_queue[kKeyQueue] = {};
    int key_queue_count = 0;
    int key_queue_read = 0;
    unsigned char mouse_down[kMouseButtons] = {};
    unsigned char mouse_pressed[kMouseButtons] = {};
    double mouse_x = 0, mouse_y = 0;
    double mouse_prev_x = 0, mouse_prev_y = 0;
    bool pad_ready[kGamepads] = {};
    GamepadState pad[kGamepads] = {};
    GamepadState pad_prev[kGamepads] = {};
};

struct Window {
    GLFWwindow* handle = nullptr;
    bool ready = false;
    unsigned int config_flags = 0;
    int screen_w = 0, screen_h = 0; // window size
    int fb_w = 0, fb_h = 0;         // framebuffer size
    int windowed_x = 0, windowed_y = 0, windowed_w = 0, windowed_h = 0;
    std::uint64_t frame_period_ns = 0;
    std::uint64_t next_frame_ns = 0;
    std::vector<std::string> dropped;
    InputState input;
};

extern Window g_window;

// GLFW's last error text ("" when none), cleared by take.
std::string take_glfw_error();
void install_glfw_error_callback();

// Reads the new input state; called by EndDrawing around glfwPollEvents.
void input_begin_poll();
void input_end_poll();
void input_install_callbacks(GLFWwindow* window);
void input_reset();

// Renderer life cycle (render.cpp), with a current GL context.
bool render_init(std::string* error);
void render_shutdown();
void render_set_screen(int width, int height, int fb_width, int fb_height);

// The batch: vertices with one texture and one colDiffuse until flushed.
struct Vertex {
    float x, y, z;
    float u, v;
    unsigned char r, g, b, a;
};
// Room for `count` vertices (a multiple of 3: triangles) drawn with `texture`
// and `tint` as colDiffuse; null while no window is ready.
Vertex* batch_triangles(unsigned int texture, Color tint, int count);
// Triangles with the white texture and vertex colours.
Vertex* batch_shape(int count);
void batch_flush();
unsigned int font_texture();

} // namespace hostlib::detail

// Value types of the host library: colours, geometry, GPU handles, images, audio.
// All are plain aggregates passed by value; handles with id 0 are "no object".
#pragma once

namespace hostlib {

struct Color {
    unsigned char r, g, b, a;
};

struct Vector2 {
    float x, y;
};

struct Rectangle {
    float x, y, width, height;
};

// Pixel layouts an Image or a texture may hold.
enum PixelFormat {
    PIXELFORMAT_UNCOMPRESSED_GRAYSCALE = 1,
    PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA = 2,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8 = 4,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 = 7,
};

// Pixels in CPU memory, rows top to bottom, tightly packed.
struct Image {
    void* data;
    int width;
    int height;
    int mipmaps;
    int format; // PixelFormat
};

struct Texture2D {
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;
};

// An offscreen target. Its texture is stored upside down: draw it with a
// negative source height to see it the right way up.
struct RenderTexture2D {
    unsigned int id; // framebuffer
    Texture2D texture;
    Texture2D depth;
};

struct Shader {
    unsigned int id; // program
    int* locs;       // the built-in uniform locations; null when not loaded
};

enum TextureFilter {
    TEXTURE_FILTER_POINT = 0,
    TEXTURE_FILTER_BILINEAR = 1,
    TEXTURE_FILTER_TRILINEAR = 2,
};

enum ShaderUniformDataType {
    SHADER_UNIFORM_FLOAT = 0,
    SHADER_UNIFORM_VEC2,
    SHADER_UNIFORM_VEC3,
    SHADER_UNIFORM_VEC4,
    SHADER_UNIFORM_INT,
    SHADER_UNIFORM_IVEC2,
    SHADER_UNIFORM_IVEC3,
    SHADER_UNIFORM_IVEC4,
    SHADER_UNIFORM_UINT,
    SHADER_UNIFORM_UIVEC2,
    SHADER_UNIFORM_UIVEC3,
    SHADER_UNIFORM_UIVEC4,
    SHADER_UNIFORM_SAMPLER2D,
};

struct AudioStreamState;

struct AudioStream {
    AudioStreamState* buffer; // null when not loaded
    unsigned int sampleRate;
    unsigned int sampleSize; // bits: 8, 16 or 32 (float)
    unsigned int channels;
};

// Fills `frames` frames of the stream's format into `buffer`; runs on the audio
// device's thread with the device locked.
using AudioCallback = void (*)(void* buffer, unsigned int frames);

struct FilePathList {
    unsigned int capacity;
    unsigned int count;
    char** paths;
};

// One read of a gamepad: GLFW's button and axis order.
struct GamepadState {
    unsigned char buttons[15];
    float axes[6];
};

enum ConfigFlags : unsigned int {
    FLAG_FULLSCREEN_MODE = 0x02,
    FLAG_WINDOW_RESIZABLE = 0x04,
    FLAG_MSAA_4X_HINT = 0x20,
    FLAG_VSYNC_HINT = 0x40,
};

enum TraceLogLevel {
    LOG_ALL = 0,
    LOG_TRACE,
    LOG_DEBUG,
    LOG_INFO,
    LOG_WARNING,
    LOG_ERROR,
    LOG_FATAL,
    LOG_NONE,
};

enum MouseButton {
    MOUSE_BUTTON_LEFT = 0,
    MOUSE_BUTTON_RIGHT = 1,
    MOUSE_BUTTON_MIDDLE = 2,
};

enum GamepadButton {
    GAMEPAD_BUTTON_UNKNOWN = 0,
    GAMEPAD_BUTTON_LEFT_FACE_UP,
    GAMEPAD_BUTTON_LEFT_FACE_RIGHT,
    GAMEPAD_BUTTON_LEFT_FACE_DOWN,
    GAMEPAD_BUTTON_LEFT_FACE_LEFT,
    GAMEPAD_BUTTON_RIGHT_FACE_UP,
    GAMEPAD_BUTTON_RIGHT_FACE_RIGHT,
    GAMEPAD_BUTTON_RIGHT_FACE_DOWN,
    GAMEPAD_BUTTON_RIGHT_FACE_LEFT,
    GAMEPAD_BUTTON_LEFT_TRIGGER_1,
    GAMEPAD_BUTTON_LEFT_TRIGGER_2,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_1,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_2,
    GAMEPAD_BUTTON_MIDDLE_LEFT,
    GAMEPAD_BUTTON_MIDDLE,
    GAMEPAD_BUTTON_MIDDLE_RIGHT,
    GAMEPAD_BUTTON_LEFT_THUMB,
    GAMEPAD_BUTTON_RIGHT_THUMB,
};

enum GamepadAxis {
    GAMEPAD_AXIS_LEFT_X = 0,
    GAMEPAD_AXIS_LEFT_Y,
    GAMEPAD_AXIS_RIGHT_X,
    GAMEPAD_AXIS_RIGHT_Y,
    GAMEPAD_AXIS_LEFT_TRIGGER,
    GAMEPAD_AXIS_RIGHT_TRIGGER,
};

// Key codes are GLFW's.
enum KeyboardKey {
    KEY_NULL = 0,
    KEY_SPACE = 32,
    KEY_ZERO = 48,
    KEY_NINE = 57,
    KEY_A = 65,
    KEY_Z = 90,
    KEY_ESCAPE = 256,
    KEY_ENTER = 257,
    KEY_TAB = 258,
    KEY_BACKSPACE = 259,
    KEY_INSERT = 260,
    KEY_DELETE = 261,
    KEY_RIGHT = 262,
    KEY_LEFT = 263,
    KEY_DOWN = 264,
    KEY_UP = 265,
    KEY_F1 = 290,
    KEY_F12 = 301,
    KEY_LEFT_SHIFT = 340,
    KEY_LEFT_CONTROL = 341,
    KEY_LEFT_ALT = 342,
    KEY_LEFT_SUPER = 343,
    KEY_RIGHT_SHIFT = 344,
    KEY_RIGHT_CONTROL = 345,
    KEY_RIGHT_ALT = 346,
    KEY_RIGHT_SUPER = 347,
};

} // namespace hostlib

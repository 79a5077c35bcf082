/*
 * Loads and unloads the fragment programs of the display effects, keeping each handle and its
 * uniform locations in the backend state. FxProgram's value indexes the description table, the
 * source overrides and the state's program slots alike. Loading can be requested repeatedly: it
 * does nothing once the program is loaded or while there is no ready window.
 */
#include "host/backend/raylib_backend_state.hpp"

#include "host/backend/fx_shader_sources.inc"

#include <cstdio>

namespace halvane {
namespace {

struct ProgramInfo {
    const char* source;
    const char* uniforms[5]; // null-terminated when shorter
    const char* enabled;
    const char* failed;
};

// Rows must follow the order of FxProgram's values. A uniform's column is also its index in locs,
// so reordering names changes which location each slot holds.
const ProgramInfo kPrograms[kFxPrograms] = {
    {kEmbedded_lcd,
     {"boost", "uGrid", "uGameSize", "uMaskMode", "uGridAlpha"},
     "raylib_backend: LCD shader enabled\n",
     "raylib_backend: LCD shader failed to compile\n"},
    {kEmbedded_dither,
     {"dither", "uGrid", "uGameSize", nullptr, nullptr},
     "raylib_backend: dither shader enabled\n",
     "raylib_backend: dither shader failed to compile\n"},
    {kEmbedded_mmpx,
     {"uSrc", nullptr, nullptr, nullptr, nullptr},
     "raylib_backend: MMPX shader enabled\n",
     "raylib_backend: MMPX shader failed to compile\n"},
    {kEmbedded_deband,
     {"deband", "texel", nullptr, nullptr, nullptr},
     "raylib_backend: deband shader enabled\n",
     "raylib_backend: deband shader failed to compile\n"},
};

// Holds the caller's pointer without copying the text, so the string must live as long as it may
// be loaded; null restores the embedded source.
const char* g_source_override[kFxPrograms] = {};

int index_of(FxProgram program) {
    return static_cast<int>(program);
}

} // namespace

const char* fx_program_source(FxProgram program) {
    const int i = index_of(program);
    return g_source_override[i] ? g_source_override[i] : kPrograms[i].source;
}

void set_fx_program_source_for_test(FxProgram program, const char* source) {
    g_source_override[index_of(program)] = source;
}

void load_fx_program(RaylibBackend::State& s, FxProgram program) {
    ShaderProgram& p = s.programs[index_of(program)];
    if (p.loaded || !s.open || !s.api->IsWindowReady())
        return;
    const ProgramInfo& info = kPrograms[index_of(program)];
    // Null for the vertex stage makes raylib use its default vertex shader.
    p.shader = s.api->LoadShaderFromMemory(nullptr, fx_program_source(program));
    if (!s.api->IsShaderValid(p.shader)) {
        // Tried again at the next request, so the message repeats while the pass is wanted.
        std::fputs(info.failed, stderr);
        p.shader = Shader{};
        return;
    }
    // Unused slots get -1, the value raylib itself gives for a uniform it cannot find.
    for (int u = 0; u < 5; ++u)
        p.locs[u] = info.uniforms[u] ? s.api->GetShaderLocation(p.shader, info.uniforms[u]) : -1;
    p.loaded = true;
    std::fputs(info.enabled, stderr);
}

void unload_fx_program(RaylibBackend::State& s, FxProgram program) {
    ShaderProgram& p = s.programs[index_of(program)];
    if (!p.loaded)
        return;
    s.api->UnloadShader(p.shader);
    // Clearing the whole record resets the loaded flag as well, so a second unload does nothing
    // and a later load starts afresh.
    p = ShaderProgram{};
}

} // namespace halvane

// The picture passes of one presented frame, drawn between BeginDrawing and
// EndDrawing over the layout present_frame stored: MMPX, the sharp prescale,
// deband, dither and the final draw with or without the LCD mask.
#pragma once

#include "host/backend/raylib_backend_state.hpp"

namespace halvane {

// `window_colour` clears the offscreen targets. Draws nothing for an empty view.
void draw_picture(RaylibBackend::State& s, Color window_colour);

} // namespace halvane

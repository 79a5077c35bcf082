// Filled shapes and outlines, as triangles in the batch.
#include "host/hostlib/context.hpp"
#include "host/hostlib/hostlib.hpp"

#include <algorithm>
#include <cmath>

namespace hostlib {
namespace {

using detail::Vertex;

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// Texture coordinates can stay 0 because batch_shape uses a texture of a single white texel.
Vertex vtx(float x, float y, Color c) {
    return Vertex{x, y, 0.0f, 0.0f, 0.0f, c.r, c.g, c.b, c.a};
}

// Takes the corners in order around the outline and splits along a to c; corners in crossing order
// would not fill the quad.
void quad(Vector2 a, Vector2 b, Vector2 c, Vector2 d, Color col) {
    Vertex* v = detail::batch_shape(6);
    if (!v) {
        return;
    }
    v[0] = vtx(a.x, a.y, col);
    v[1] = vtx(b.x, b.y, col);
    v[2] = vtx(c.x, c.y, col);
    v[3] = vtx(a.x, a.y, col);
    v[4] = vtx(c.x, c.y, col);
    v[5] = vtx(d.x, d.y, col);
}

// Empty or negative sizes draw nothing, which lets callers pass strips that have shrunk away.
void rect(float x, float y, float w, float h, Color col) {
    if (w <= 0 || h <= 0) {
        return;
    }
    quad({x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, col);
}

// Enough segments that a chord strays at most half a pixel from the arc.
int segments_for(float radius, float degrees, int asked, int minimum) {
    // A request of at least `minimum` is used as given, without the cap below; a smaller one, such
    // as 0, means choose here.
    if (asked >= minimum) {
        return asked;
    }
    int n = minimum;
    if (radius > 0.5f) {
        // The angle whose chord strays half a pixel. At radius 100 it is about 0.2 radians, so 90
        // degrees needs 7.85, rounded up to 8. The radius check keeps the acos argument above 0.
        const float step = 2.0f * std::acos(1.0f - 0.5f / radius);
        n = std::max(n, static_cast<int>(std::ceil(degrees * kDeg / step)));
    }
    return std::min(n, 1024);
}

// The band between two radii from `start` to `end` degrees.
void band(Vector2 c, float inner, float outer, float start, float end, int segments, Color col) {
    const float step = (end - start) / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
        // Angles are computed from the index, not summed, so neighbouring segments share exactly
        // the same edge and leave no gap.
        const float a0 = (start + step * static_cast<float>(i)) * kDeg;
        const float a1 = (start + step * static_cast<float>(i + 1)) * kDeg;
        const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // Each segment reserves its own vertices, so the segment count is not bound by the batch
        // size. Without an inner radius a segment is a single triangle from the centre.
        Vertex* v = detail::batch_shape(inner > 0 ? 6 : 3);
        if (!v) {
            return;
        }
        if (inner > 0) {
            v[0] = vtx(c.x + c0 * inner, c.y + s0 * inner, col);
            v[1] = vtx(c.x + c0 * outer, c.y + s0 * outer, col);
            v[2] = vtx(c.x + c1 * outer, c.y + s1 * outer, col);
            v[3] = vtx(c.x + c0 * inner, c.y + s0 * inner, col);
            v[4] = vtx(c.x + c1 * outer, c.y + s1 * outer, col);
            v[5] = vtx(c.x + c1 * inner, c.y + s1 * inner, col);
        } else {
            v[0] = vtx(c.x, c.y, col);
            v[1] = vtx(c.x + c0 * outer, c.y + s0 * outer, col);
            v[2] = vtx(c.x + c1 * outer, c.y + s1 * outer, col);
        }
    }
}

// A 100 by 40 rectangle with roundness 0.5 gives 10. Negative roundness gives a negative radius,
// which the callers handle.
float corner_radius(Rectangle r, float roundness) {
    return std::min(r.width, r.height) * std::min(roundness, 1.0f) / 2.0f;
}

} // namespace

using detail::note_call;

void DrawLineEx(Vector2 a, Vector2 b, float thick, Color color) {
    note_call();
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f || thick <= 0.0f) {
        return;
    }
    // The line's normal, scaled to half the thickness. From 0, 0 to 10, 0 with thickness 4, the
    // quad spans y -2 to 2 and ends flat at both points.
    const float nx = -dy / length * thick / 2.0f, ny = dx / length * thick / 2.0f;
    quad({a.x + nx, a.y + ny}, {a.x - nx, a.y - ny}, {b.x - nx, b.y - ny}, {b.x + nx, b.y + ny},
         color);
}

void DrawRing(Vector2 center, float inner, float outer, float start, float end, int segments,
              Color color) {
    note_call();
    if (inner > outer) {
        std::swap(inner, outer);
    }
    if (start > end) {
        std::swap(start, end);
    }
    if (outer <= 0.0f || inner == outer || start == end) {
        return;
    }
    // A negative inner radius counts as 0, which turns the ring into a filled sector.
    band(center, std::max(inner, 0.0f), outer, start, end,
         segments_for(outer, end - start, segments, 4), color);
}

void DrawCircleV(Vector2 center, float radius, Color color) {
    note_call();
    if (radius <= 0.0f) {
        return;
    }
    // Asking for 0 segments lets the radius decide, with at least 36: radius 100 needs only 32 and
    // gets 36, while radius 400 gets 63.
    band(center, 0.0f, radius, 0.0f, 360.0f, segments_for(radius, 360.0f, 0, 36), color);
}

void DrawRectangleRec(Rectangle r, Color color) {
    note_call();
    rect(r.x, r.y, r.width, r.height, color);
}

void DrawRectangleRounded(Rectangle r, float roundness, int segments, Color color) {
    note_call();
    const float rad = corner_radius(r, roundness);
    if (rad <= 0.0f) {
        rect(r.x, r.y, r.width, r.height, color);
        return;
    }
    const int n = segments_for(rad, 90.0f, segments, 4);
    // The corner centres. The seven pieces meet without overlapping, so a translucent colour is
    // blended once. At 100 by 40 with roundness 1 the radius is 20, y0 equals y1 and the side
    // strips vanish.
    const float x0 = r.x + rad, x1 = r.x + r.width - rad;
    const float y0 = r.y + rad, y1 = r.y + r.height - rad;
    rect(x0, r.y, x1 - x0, r.height, color);             // middle column
    rect(r.x, y0, rad, y1 - y0, color);                  // left side
    rect(x1, y0, rad, y1 - y0, color);                   // right side
    band({x0, y0}, 0.0f, rad, 180.0f, 270.0f, n, color); // top left
    band({x1, y0}, 0.0f, rad, 270.0f, 360.0f, n, color); // top right
    band({x1, y1}, 0.0f, rad, 0.0f, 90.0f, n, color);    // bottom right
    band({x0, y1}, 0.0f, rad, 90.0f, 180.0f, n, color);  // bottom left
}

// The outline lies outside the rectangle, with its inner edge on the rectangle's own edge.
void DrawRectangleRoundedLinesEx(Rectangle r, float roundness, int segments, float thick,
                                 Color color) {
    note_call();
    if (thick <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) {
        return;
    }
    const float rad = std::max(corner_radius(r, roundness), 0.0f);
    // Sized for the outer radius, where a chord strays furthest from the arc.
    const int n = segments_for(rad + thick, 90.0f, segments, 4);
    const float x0 = r.x + rad, x1 = r.x + r.width - rad;
    const float y0 = r.y + rad, y1 = r.y + r.height - rad;
    rect(x0, r.y - thick, x1 - x0, thick, color);    // top
    rect(x0, r.y + r.height, x1 - x0, thick, color); // bottom
    rect(r.x - thick, y0, thick, y1 - y0, color);    // left
    rect(r.x + r.width, y0, thick, y1 - y0, color);  // right
    if (rad > 0.0f) {
        band({x0, y0}, rad, rad + thick, 180.0f, 270.0f, n, color);
        band({x1, y0}, rad, rad + thick, 270.0f, 360.0f, n, color);
        band({x1, y1}, rad, rad + thick, 0.0f, 90.0f, n, color);
        band({x0, y1}, rad, rad + thick, 90.0f, 180.0f, n, color);
    } else {
        // Square corners have no arc, so four squares fill the gaps between the strips.
        rect(r.x - thick, r.y - thick, thick, thick, color);
        rect(r.x + r.width, r.y - thick, thick, thick, color);
        rect(r.x - thick, r.y + r.height, thick, thick, color);
        rect(r.x + r.width, r.y + r.height, thick, thick, color);
    }
}

void DrawRectangleRoundedLines(Rectangle r, float roundness, int segments, Color color) {
    note_call();
    DrawRectangleRoundedLinesEx(r, roundness, segments, 1.0f, color);
}

void DrawRectangleLinesEx(Rectangle r, float thick, Color color) {
    note_call();
    if (thick <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) {
        return;
    }
    // The lines would meet or cross in the middle, so the whole rectangle is filled.
    if (thick * 2.0f >= r.width || thick * 2.0f >= r.height) {
        rect(r.x, r.y, r.width, r.height, color);
        return;
    }
    rect(r.x, r.y, r.width, thick, color);
    rect(r.x, r.y + r.height - thick, r.width, thick, color);
    // The sides leave out the corners that the top and bottom already cover: 100 by 50 with
    // thickness 5 gives sides 40 high, starting 5 down.
    rect(r.x, r.y + thick, thick, r.height - 2 * thick, color);
    rect(r.x + r.width - thick, r.y + thick, thick, r.height - 2 * thick, color);
}

} // namespace hostlib

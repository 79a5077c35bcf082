#version 330
// LCD mask: sub-pixel stripes, dark rows and cell borders over a brightness
// boost. One cell is one game pixel on screen; uGrid is (view x, view y, cell
// width, cell height) in window pixels, measured like gl_FragCoord.
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform float boost;
uniform vec4 uGrid;
uniform vec2 uGameSize;
uniform int uMaskMode; // 0 stripes and rows, 1 borders, 2 both
uniform float uGridAlpha;
out vec4 finalColor;

float coverage(float d, float w) {
    if (w <= 0.0)
        return 0.0;
    return clamp((w / 2.0 + 0.5 - d) / w, 0.0, 1.0);
}

float periodic_distance(float x, float c, float period) {
    return abs(mod(x - c + period / 2.0, period) - period / 2.0);
}

void main() {
    vec4 tex = texture(texture0, fragTexCoord) * colDiffuse;
    tex.rgb = clamp(tex.rgb * boost, 0.0, 1.0);
    vec2 cell_size = uGrid.zw;
    vec2 p = gl_FragCoord.xy - uGrid.xy;
    vec2 ext = uGameSize * cell_size;
    if (p.x < 0.0 || p.y < 0.0 || p.x >= ext.x || p.y >= ext.y) {
        finalColor = tex;
        return;
    }
    vec2 g = p / cell_size;

    float border = 0.0;
    if (uMaskMode >= 1 && cell_size.x >= 2.0 && cell_size.y >= 2.0) {
        vec2 cell = fract(g) * cell_size;
        vec2 edge = min(cell, cell_size - cell);
        border = clamp(1.0 - min(edge.x, edge.y), 0.0, 1.0) * uGridAlpha;
    }

    if (uMaskMode == 0 || uMaskMode == 2) {
        const vec3 blue = vec3(0.6, 0.6, 1.0);
        const vec3 red = vec3(1.0, 0.6, 0.6);
        const vec3 green = vec3(0.6, 1.0, 0.6);
        vec3 stripe;
        if (cell_size.x >= 3.0) {
            float w = min(1.0, 3.0 / cell_size.x);
            float f = 3.0 * g.x;
            stripe = blue * coverage(periodic_distance(f, 0.5, 3.0), w) +
                     red * coverage(periodic_distance(f, 1.5, 3.0), w) +
                     green * coverage(periodic_distance(f, 2.5, 3.0), w);
        } else {
            float column = mod(floor(g.x), 3.0);
            stripe = column < 1.0 ? blue : (column < 2.0 ? red : green);
        }
        float dark;
        if (cell_size.y >= 1.0)
            dark = coverage(periodic_distance(g.y, 0.5, 2.0), min(1.0, 1.0 / cell_size.y));
        else
            dark = mod(floor(g.y), 2.0) < 1.0 ? 1.0 : 0.0;
        tex.rgb *= mix(stripe, vec3(0.7), dark);
    }

    if (uMaskMode >= 1)
        tex.rgb *= 1.0 - border;
    finalColor = vec4(tex.rgb, tex.a);
}

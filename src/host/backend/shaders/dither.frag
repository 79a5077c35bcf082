#version 330
// Ordered dither: a 4 x 4 threshold per game pixel nudges each channel by at
// most half of 8/255 either way, breaking up the bands of 5-bit colour.
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform float dither;
uniform vec4 uGrid;
uniform vec2 uGameSize;
out vec4 finalColor;

float bayer2(vec2 a) {
    a = floor(a);
    return fract(a.x * 0.5 + a.y * a.y * 0.75);
}

float bayer4(vec2 a) {
    return bayer2(a / 2.0) * 0.25 + bayer2(a);
}

void main() {
    vec4 tex = texture(texture0, fragTexCoord) * colDiffuse;
    vec2 p = gl_FragCoord.xy - uGrid.xy;
    vec2 ext = uGameSize * uGrid.zw;
    if (p.x >= 0.0 && p.y >= 0.0 && p.x < ext.x && p.y < ext.y) {
        vec2 g = p / uGrid.zw;
        tex.rgb += (bayer4(mod(g, 4.0)) - 0.5) * dither * 8.0 / 255.0;
    }
    finalColor = tex;
}

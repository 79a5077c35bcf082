#version 330
// Vertical deband: where a pixel differs from its four vertical neighbours by
// less than the threshold it is pulled towards their average; edges stay.
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform float deband;
uniform vec2 texel;
out vec4 finalColor;

void main() {
    vec3 c0 = (texture(texture0, fragTexCoord) * colDiffuse).rgb;
    vec3 avg = (texture(texture0, fragTexCoord + vec2(0.0, texel.y)).rgb +
                texture(texture0, fragTexCoord - vec2(0.0, texel.y)).rgb +
                texture(texture0, fragTexCoord + vec2(0.0, 2.0 * texel.y)).rgb +
                texture(texture0, fragTexCoord - vec2(0.0, 2.0 * texel.y)).rgb) *
               0.25;
    vec3 diff = abs(c0 - avg);
    float m = max(diff.r, max(diff.g, diff.b));
    float t = max(deband / 255.0, 0.000001);
    float f = clamp(1.0 - m / t, 0.0, 1.0);
    finalColor = vec4(mix(c0, avg, f), 1.0);
}

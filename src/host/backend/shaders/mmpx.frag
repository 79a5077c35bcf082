#version 330
// MMPX 2x pixel-art magnification: each source pixel becomes four output
// pixels that take a neighbour's colour where the neighbourhood shows a line
// or a corner. Colours compare exactly; taps outside the source follow the
// texture's wrap mode.
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform vec2 uSrc;
out vec4 finalColor;

vec2 src_pixel;

vec3 tap(float x, float y) {
    return texture(texture0, (floor(src_pixel + vec2(x, y)) + 0.5) / uSrc).rgb;
}

float lum(vec3 c) {
    return c.r + c.g + c.b + 0.00392157;
}

void main() {
    vec2 o = floor(fragTexCoord * 2.0 * uSrc);
    src_pixel = min(floor(o / 2.0), uSrc - 1.0);
    vec2 q = o - 2.0 * src_pixel;

    vec3 A = tap(-1.0, -1.0), B = tap(0.0, -1.0), C = tap(1.0, -1.0);
    vec3 D = tap(-1.0, 0.0), E = tap(0.0, 0.0), F = tap(1.0, 0.0);
    vec3 G = tap(-1.0, 1.0), H = tap(0.0, 1.0), I = tap(1.0, 1.0);
    vec3 J = E, K = E, L = E, M = E;

    if (A != E || B != E || C != E || D != E || F != E || G != E || H != E || I != E) {
        vec3 P = tap(0.0, -2.0), S = tap(0.0, 2.0), Q = tap(-2.0, 0.0), R = tap(2.0, 0.0);
        vec3 F3 = tap(3.0, 0.0), D3 = tap(-3.0, 0.0), H3 = tap(0.0, 3.0), B3 = tap(0.0, -3.0);
        vec3 T1 = tap(2.0, -1.0), T2 = tap(-2.0, -1.0), T3 = tap(2.0, 1.0), T4 = tap(-2.0, 1.0);
        vec3 T5 = tap(1.0, 2.0), T6 = tap(1.0, -2.0), T7 = tap(-1.0, 2.0), T8 = tap(-1.0, -2.0);
        float lE = lum(E), lB = lum(B), lD = lum(D), lF = lum(F), lH = lum(H);

        // Slope 1:1.
        if (D == B && D != H && D != F && (lE >= lD || E == A) && (E == A || E == C || E == G) &&
            (lE < lD || A != D || E != P || E != Q))
            J = D;
        if (B == F && B != D && B != H && (lE >= lB || E == C) && (E == A || E == C || E == I) &&
            (lE < lB || C != B || E != P || E != R))
            K = B;
        if (H == D && H != F && H != B && (lE >= lH || E == G) && (E == A || E == G || E == I) &&
            (lE < lH || G != H || E != S || E != Q))
            L = H;
        if (F == H && F != B && F != D && (lE >= lF || E == I) && (E == C || E == G || E == I) &&
            (lE < lF || I != H || E != R || E != S))
            M = F;

        // Intersections.
        if (E != F && E == C && E == I && E == D && E == Q && F == B && F == H && F != F3) {
            K = F;
            M = F;
        }
        if (E != D && E == A && E == G && E == F && E == R && D == B && D == H && D != D3) {
            J = D;
            L = D;
        }
        if (E != H && E == G && E == I && E == B && E == P && H == D && H == F && H != H3) {
            L = H;
            M = H;
        }
        if (E != B && E == A && E == C && E == H && E == S && B == D && B == F && B != B3) {
            J = B;
            K = B;
        }

        // Double diagonals.
        if (lB < lE && E == G && E == H && E == I && E == S && E != A && E != D && E != C &&
            E != F) {
            J = B;
            K = B;
        }
        if (lH < lE && E == A && E == B && E == C && E == P && E != D && E != G && E != I &&
            E != F) {
            L = H;
            M = H;
        }
        if (lF < lE && E == A && E == D && E == G && E == Q && E != B && E != C && E != I &&
            E != H) {
            K = F;
            M = F;
        }
        if (lD < lE && E == C && E == F && E == I && E == R && E != B && E != A && E != G &&
            E != H) {
            J = D;
            L = D;
        }

        // Slope 2:1.
        if (H != B) {
            if (H != A && H != E && H != C) {
                if (H == G && H == F && H == R && H != D && H != T1)
                    L = M;
                if (H == I && H == D && H == Q && H != F && H != T2)
                    M = L;
            }
            if (B != I && B != G && B != E) {
                if (B == A && B == F && B == R && B != D && B != T3)
                    J = K;
                if (B == C && B == D && B == Q && B != F && B != T4)
                    K = J;
            }
        }
        if (F != D) {
            if (D != I && D != E && D != C) {
                if (D == A && D == H && D == S && D != B && D != T5)
                    J = L;
                if (D == G && D == B && D == P && D != H && D != T6)
                    L = J;
            }
            if (F != E && F != A && F != G) {
                if (F == C && F == H && F == S && F != B && F != T7)
                    K = M;
                if (F == I && F == B && F == P && F != H && F != T8)
                    M = K;
            }
        }
    }

    vec3 result = q.y < 0.5 ? (q.x < 0.5 ? J : K) : (q.x < 0.5 ? L : M);
    finalColor = vec4(result, 1.0) * colDiffuse;
}

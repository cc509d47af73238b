#pragma once
// GLSL sources of the GL renderer. Internal to the render module.

namespace tg::gl_shaders {

inline const char* const kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_view_proj;
uniform mat3 u_normal_matrix;
uniform vec4 u_uv_transform;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = u_normal_matrix * a_normal;
    v_uv = a_uv * u_uv_transform.xy + u_uv_transform.zw;
    gl_Position = u_view_proj * w;
}
)";

// Lit or unlit surfaces. With u_linear the colours (display values) are decoded, lit in linear
// light and encoded again; fog blends towards the sky's horizon colour; the first directional light
// is the one the shadow map belongs to.
inline const char* const kMeshFs = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform sampler2D u_tex;
uniform int u_lit;
uniform vec3 u_ambient_up;
uniform vec3 u_ambient_down;
uniform int u_dir_count;
uniform vec3 u_dir_dir[4];
uniform vec3 u_dir_color[4];
uniform int u_point_count;
uniform vec4 u_point_pos_range[8];
uniform vec3 u_point_color[8];
uniform int u_linear;
uniform vec3 u_eye;
uniform int u_fog;
uniform vec3 u_fog_color;
uniform vec3 u_fog_params;    // start, 1 / (end - start), density
uniform int u_shadow;         // this surface receives the map's shadow
uniform sampler2DShadow u_shadow_map;
uniform mat4 u_shadow_matrix; // world to map texture coordinates and depth
uniform vec4 u_shadow_params; // texel size, strength, normal offset, soft (1) or not (0)
uniform int u_ground;         // natural ground: world-space texture, slope colours, variation
uniform float u_ground_tile;
out vec4 o_color;

// A gamma of 2 (square and square root) stands in for the display curve: close enough to it, and
// much cheaper than pow() on a software GL, where every fragment counts.
vec3 to_linear(vec3 c) { return u_linear != 0 ? c * c : c; }
vec3 to_display(vec3 c) { return u_linear != 0 ? sqrt(max(c, vec3(0.0))) : c; }


float lit_fraction(vec3 n, float ndl) {
    // Offset along the normal, more at grazing light, so that surfaces do not shadow themselves.
    vec3 p = (u_shadow_matrix * vec4(v_world + n * u_shadow_params.z * (1.5 - ndl), 1.0)).xyz;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // One bilinear comparison (2 x 2 texels, a soft edge one texel wide), or with soft shadows four
    // of them 1.5 texels apart (an edge of about three texels) at four times the cost.
    float s;
    if (u_shadow_params.w > 0.0) {
        float t = u_shadow_params.x * 0.75;
        s = 0.25 * (texture(u_shadow_map, vec3(p.xy + vec2(-t, -t), p.z)) + texture(u_shadow_map, vec3(p.xy + vec2(t, -t), p.z)) +
                    texture(u_shadow_map, vec3(p.xy + vec2(-t, t), p.z)) + texture(u_shadow_map, vec3(p.xy + vec2(t, t), p.z)));
    } else {
        s = texture(u_shadow_map, p);
    }
    vec2 e = min(p.xy, 1.0 - p.xy);
    return mix(1.0, s, clamp(min(e.x, e.y) * 16.0, 0.0, 1.0));
}

void main() {
    // Texture rows are stored from the top; mesh coordinates put v = 1 at the top.
    vec2 uv = u_ground != 0 ? v_world.xz / u_ground_tile : vec2(v_uv.x, 1.0 - v_uv.y);
    vec4 tex = texture(u_tex, uv);
    vec3 base = to_linear(u_color.rgb) * to_linear(tex.rgb);
    float alpha = u_color.a * tex.a;
    if (u_ground != 0) {
        // Grass (the material's colour) on the level, dirt on gentle slopes and in patches, rock on
        // steep ones; the slope is the world normal's, so it holds for any ground mesh.
        float slope = 1.0 - clamp(normalize(v_normal).y, 0.0, 1.0);
        // The ground texture itself, read at two much larger scales (at odd ratios, so their repeats
        // do not line up), gives the patches and the variation.
        float coarse = texture(u_tex, v_world.xz / (u_ground_tile * 9.7)).g;
        float broad = texture(u_tex, v_world.zx / (u_ground_tile * 41.3) + 0.37).g;
        float patches = clamp((coarse - 0.72) * 3.0, 0.0, 1.0);
        float dirt = clamp(smoothstep(0.06, 0.2, slope) + smoothstep(0.55, 0.85, patches), 0.0, 1.0);
        float rock = smoothstep(0.28, 0.45, slope);
        vec3 t = to_linear(tex.rgb);
        base = mix(base, to_linear(vec3(0.43, 0.36, 0.27)) * t, dirt);
        base = mix(base, to_linear(vec3(0.46, 0.45, 0.43)) * t, rock);
        base *= mix(0.7, 1.25, clamp((broad - 0.72) * 2.8, 0.0, 1.0));
    }
    vec3 c = base;
    if (u_lit != 0) {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 light = mix(u_ambient_down, u_ambient_up, n.y * 0.5 + 0.5);
        for (int i = 0; i < u_dir_count; ++i) {
            float ndl = max(dot(n, -u_dir_dir[i]), 0.0);
            float k = ndl;
            if (i == 0 && u_shadow != 0 && ndl > 0.0) k *= 1.0 - u_shadow_params.y * (1.0 - lit_fraction(n, ndl));
            light += u_dir_color[i] * k;
        }
        for (int i = 0; i < u_point_count; ++i) {
            vec3 d = u_point_pos_range[i].xyz - v_world;
            float dist = length(d);
            float att = clamp(1.0 - dist / max(u_point_pos_range[i].w, 1e-4), 0.0, 1.0);
            light += u_point_color[i] * max(dot(n, d / max(dist, 1e-4)), 0.0) * att * att;
        }
        c = base * light;
    }
    if (u_fog != 0) {
        float f = clamp((distance(v_world, u_eye) - u_fog_params.x) * u_fog_params.y, 0.0, 1.0) * u_fog_params.z;
        c = mix(c, u_fog_color, f);
    }
    o_color = vec4(to_display(c), alpha);
}
)";

// Depth only, for the shadow map.
inline const char* const kShadowVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
uniform mat4 u_model;
uniform mat4 u_view_proj;
void main() { gl_Position = u_view_proj * (u_model * vec4(a_pos, 1.0)); }
)";

inline const char* const kShadowFs = R"(#version 330 core
void main() {}
)";

// One triangle over the whole viewport; the other passes derive their coordinates from it.
inline const char* const kFullscreenVs = R"(#version 330 core
out vec2 v_ndc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ndc = p;
    // At the far plane: drawn after the opaque surfaces, only uncovered pixels are shaded.
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The sky: horizon to zenith above, horizon to ground below, a glow around the sun.
inline const char* const kSkyFs = R"(#version 330 core
in vec2 v_ndc;
uniform mat4 u_inv_view_proj;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;   // towards the sun
uniform vec3 u_sun_color;
out vec4 o_color;
void main() {
    vec4 a = u_inv_view_proj * vec4(v_ndc, -1.0, 1.0);
    vec4 b = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    float y = dir.y;
    // Below the horizon the sky stays the horizon's colour for the first degrees, as far ground
    // fogged into it does, and turns to the ground colour further down.
    vec3 c = y >= 0.0 ? mix(u_horizon, u_zenith, pow(y, 0.5)) : mix(u_horizon, u_ground, smoothstep(0.0, 0.35, -y));
    float s = max(dot(dir, u_sun_dir), 0.0);
    c += u_sun_color * (pow(s, 800.0) * 0.8 + pow(s, 16.0) * 0.12);
    o_color = vec4(c, 1.0);
}
)";

// Fast approximate anti-aliasing: blends along the local edge direction found from the luma of the
// four diagonal neighbours, falling back to a narrower blend where the wide one overshoots.
inline const char* const kFxaaFs = R"(#version 330 core
in vec2 v_ndc;
uniform sampler2D u_src;
uniform vec2 u_texel;
uniform vec4 u_clamp;  // the camera's viewport in texture coordinates, less half a texel: min, max
out vec4 o_color;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
// Samples stay inside the viewport being smoothed, so a camera's edge never blends with another's.
vec3 at(vec2 uv) { return texture(u_src, clamp(uv, u_clamp.xy, u_clamp.zw)).rgb; }
void main() {
    vec2 uv = v_ndc * 0.5 + 0.5;
    vec3 nw = at(uv + vec2(-1.0, -1.0) * u_texel);
    vec3 ne = at(uv + vec2(1.0, -1.0) * u_texel);
    vec3 sw = at(uv + vec2(-1.0, 1.0) * u_texel);
    vec3 se = at(uv + vec2(1.0, 1.0) * u_texel);
    vec3 m = at(uv);
    float lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se), lm = luma(m);
    float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
    if (lmax - lmin < max(0.0312, lmax * 0.125)) { o_color = vec4(m, 1.0); return; }
    vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
    float reduce = max((lnw + lne + lsw + lse) * (0.25 / 8.0), 1.0 / 128.0);
    float rcp_min = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcp_min, vec2(-8.0), vec2(8.0)) * u_texel;
    vec3 a = 0.5 * (at(uv + dir * (1.0 / 3.0 - 0.5)) + at(uv + dir * (2.0 / 3.0 - 0.5)));
    vec3 b = a * 0.5 + 0.25 * (at(uv - dir * 0.5) + at(uv + dir * 0.5));
    float lb = luma(b);
    o_color = vec4((lb < lmin || lb > lmax) ? a : b, 1.0);
}
)";

// Trails and particles: world-space vertices with their own colours.
inline const char* const kFxVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_world;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_world = a_pos;
    gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

inline const char* const kFxFs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
in vec3 v_world;
uniform vec4 u_color;
uniform sampler2D u_tex;
uniform int u_soft;
uniform vec3 u_eye;
uniform int u_fog;
uniform vec3 u_fog_color;     // display values: effects blend in display space
uniform vec3 u_fog_params;
out vec4 o_color;
void main() {
    vec4 c = v_color * u_color * texture(u_tex, vec2(v_uv.x, 1.0 - v_uv.y));
    // Untextured particles are drawn as soft round dots rather than hard squares.
    if (u_soft != 0) c.a *= clamp((1.0 - length(v_uv * 2.0 - 1.0)) * 2.0, 0.0, 1.0);
    if (u_fog != 0) {
        float f = clamp((distance(v_world, u_eye) - u_fog_params.x) * u_fog_params.y, 0.0, 1.0) * u_fog_params.z;
        c.rgb = mix(c.rgb, u_fog_color, f);
    }
    o_color = c;
}
)";

inline const char* const kOverlayVs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

inline const char* const kOverlayFs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o_color;
void main() { o_color = v_color * texture(u_tex, v_uv); }
)";

}  // namespace tg::gl_shaders

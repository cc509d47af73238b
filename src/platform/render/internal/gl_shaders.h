#pragma once
// GLSL sources of the GL renderer. Internal to the render module.

namespace tg::gl_shaders {

// The mesh programs are built in variants, one per combination of what a surface needs (the
// defines below, set to 0 or 1, and DIR_COUNT): a software GL runs both sides of every branch and
// every pass of a loop for each pixel, so what a surface does not need must not be in its program.
//   LIT         lit by the lights (else the colour as it is)
//   TEXTURED    reads the main texture (else it is white)
//   GROUND      natural ground: world-space texture, slope colours, variation
//   SHADOW      receives the main light's shadow (directional light 0)
//   POINTS      point lights, u_point_count of them
//   FOG         distance fog towards the horizon colour
//   LINEAR      lighting in linear light: colours are decoded, lit and encoded again
//   DIR_COUNT   directional lights, 0 to 4
inline const char* const kMeshVs = R"(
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
#if SHADOW
uniform vec3 u_dir_dir[4];
uniform mat4 u_shadow_matrix;  // world to map texture coordinates and depth
uniform vec4 u_shadow_params;  // texel size, strength, normal offset, soft (1) or not (0)
out vec3 v_shadow;
#endif
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = u_normal_matrix * a_normal;
    v_uv = a_uv * u_uv_transform.xy + u_uv_transform.zw;
#if SHADOW
    // The map is read a little off the surface along its normal, more at grazing light, so that
    // surfaces do not shadow themselves. The map's projection is orthographic, so its coordinates
    // are worked out per vertex and interpolated rather than per pixel.
    vec3 n = normalize(v_normal);
    float ndl = abs(dot(n, u_dir_dir[0]));
    v_shadow = (u_shadow_matrix * vec4(v_world + n * u_shadow_params.z * (1.5 - ndl), 1.0)).xyz;
#endif
    gl_Position = u_view_proj * w;
}
)";

inline const char* const kMeshFs = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform sampler2D u_tex;
uniform vec3 u_ambient_up;
uniform vec3 u_ambient_down;
uniform vec3 u_dir_dir[4];
uniform vec3 u_dir_color[4];
uniform int u_point_count;
uniform vec4 u_point_pos_range[8];
uniform vec3 u_point_color[8];
uniform vec3 u_eye;
uniform vec3 u_fog_color;
uniform vec3 u_fog_params;    // start, 1 / (end - start), density
uniform float u_ground_tile;
#if SHADOW
in vec3 v_shadow;
uniform sampler2DShadow u_shadow_map;
uniform vec4 u_shadow_params;
#endif
layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_copy;  // the same again, for a pass that reads the picture

// A gamma of 2 (square and square root) stands in for the display curve: close enough to it, and
// much cheaper than pow() on a software GL, where every fragment counts.
#if LINEAR
vec3 to_linear(vec3 c) { return c * c; }
vec3 to_display(vec3 c) { return sqrt(max(c, vec3(0.0))); }
#else
vec3 to_linear(vec3 c) { return c; }
vec3 to_display(vec3 c) { return c; }
#endif

#if SHADOW
float lit_fraction() {
    vec3 p = v_shadow;
    // One bilinear comparison (2 x 2 texels, a soft edge one texel wide), or with soft shadows four
    // of them 1.5 texels apart (an edge of about three texels) at four times the cost.
#if SOFT_SHADOW
    float t = u_shadow_params.x * 0.75;
    float s = 0.25 * (texture(u_shadow_map, vec3(p.xy + vec2(-t, -t), p.z)) + texture(u_shadow_map, vec3(p.xy + vec2(t, -t), p.z)) +
                      texture(u_shadow_map, vec3(p.xy + vec2(-t, t), p.z)) + texture(u_shadow_map, vec3(p.xy + vec2(t, t), p.z)));
#else
    float s = texture(u_shadow_map, p);
#endif
    // Fades out towards the map's edge, and to nothing outside it and beyond its far side.
    vec2 e = min(p.xy, 1.0 - p.xy);
    float fade = p.z < 1.0 ? clamp(min(e.x, e.y) * 16.0, 0.0, 1.0) : 0.0;
    return mix(1.0, s, fade);
}
#endif

void main() {
#if GROUND
    vec2 uv = v_world.xz / u_ground_tile;
#else
    // Texture rows are stored from the top; mesh coordinates put v = 1 at the top.
    vec2 uv = vec2(v_uv.x, 1.0 - v_uv.y);
#endif
#if TEXTURED
    vec4 tex = texture(u_tex, uv);
#else
    vec4 tex = vec4(1.0);
#endif
    vec3 base = to_linear(u_color.rgb) * to_linear(tex.rgb);
    float alpha = u_color.a * tex.a;
#if LIT || GROUND
    vec3 n = normalize(v_normal);
#endif
#if GROUND
    // Grass (the material's colour) on the level, dirt on gentle slopes and in patches, rock on
    // steep ones; the slope is the world normal's, so it holds for any ground mesh.
    float slope = 1.0 - clamp(n.y, 0.0, 1.0);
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
#endif
    vec3 c = base;
#if LIT
    if (!gl_FrontFacing) n = -n;
    vec3 light = mix(u_ambient_down, u_ambient_up, n.y * 0.5 + 0.5);
    for (int i = 0; i < DIR_COUNT; ++i) {
        float k = max(dot(n, -u_dir_dir[i]), 0.0);
#if SHADOW
        if (i == 0) k *= 1.0 - u_shadow_params.y * (1.0 - lit_fraction());
#endif
        light += u_dir_color[i] * k;
    }
#if POINTS
    for (int i = 0; i < u_point_count; ++i) {
        vec3 d = u_point_pos_range[i].xyz - v_world;
        float dist = length(d);
        float att = clamp(1.0 - dist / max(u_point_pos_range[i].w, 1e-4), 0.0, 1.0);
        light += u_point_color[i] * max(dot(n, d / max(dist, 1e-4)), 0.0) * att * att;
    }
#endif
    c = base * light;
#endif
#if FOG
    float f = clamp((distance(v_world, u_eye) - u_fog_params.x) * u_fog_params.y, 0.0, 1.0) * u_fog_params.z;
    c = mix(c, u_fog_color, f);
#endif
    o_color = vec4(to_display(c), alpha);
    o_copy = o_color;
}
)";

// Depth only, for the shadow map.
inline const char* const kShadowVs = R"(
layout(location = 0) in vec3 a_pos;
uniform mat4 u_model;
uniform mat4 u_view_proj;
void main() { gl_Position = u_view_proj * (u_model * vec4(a_pos, 1.0)); }
)";

inline const char* const kShadowFs = R"(
void main() {}
)";

// One triangle over the whole viewport; the other passes derive their coordinates from it.
inline const char* const kFullscreenVs = R"(
out vec2 v_ndc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ndc = p;
    // At the far plane: drawn after the opaque surfaces, only uncovered pixels are shaded.
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The sky: horizon to zenith above, horizon to ground below, a glow around the sun.
inline const char* const kSkyFs = R"(
in vec2 v_ndc;
uniform mat4 u_inv_view_proj;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;   // towards the sun
uniform vec3 u_sun_color;
layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_copy;  // the same again, for a pass that reads the picture
void main() {
    vec4 a = u_inv_view_proj * vec4(v_ndc, -1.0, 1.0);
    vec4 b = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
    float y = dir.y;
    // Below the horizon the sky stays the horizon's colour for the first degrees, as far ground
    // fogged into it does, and turns to the ground colour further down.
    vec3 c = y >= 0.0 ? mix(u_horizon, u_zenith, sqrt(y)) : mix(u_horizon, u_ground, smoothstep(0.0, 0.35, -y));
    // The sun's disc and glow, s to the 800th and the 16th power by squaring (pow is a logarithm and
    // an exponential per pixel on a software GL).
    float s = max(dot(dir, u_sun_dir), 0.0);
    float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s32 = s16 * s16;
    float s256 = s32 * s32 * s32 * s32 * s32 * s32 * s32 * s32;
    c += u_sun_color * (s256 * s256 * s256 * s32 * 0.8 + s16 * 0.12);
    o_color = vec4(c, 1.0);
    o_copy = o_color;
}
)";

// Fast approximate anti-aliasing: blends along the local edge direction found from the luma of the
// four diagonal neighbours, falling back to a narrower blend where the wide one overshoots. The
// neighbours are whole texels, read without filtering (a fraction of a filtered read's cost on a
// software GL); only the blend along the edge filters.
inline const char* const kFxaaFs = R"(
in vec2 v_ndc;
uniform sampler2D u_src;
uniform vec2 u_texel;
uniform vec4 u_clamp;   // the camera's viewport in texture coordinates, less half a texel: min, max
uniform ivec4 u_pixels; // the same in whole texels: first, last
out vec4 o_color;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
// Reads stay inside the viewport being smoothed, so a camera's edge never blends with another's.
vec3 at(vec2 uv) { return texture(u_src, clamp(uv, u_clamp.xy, u_clamp.zw)).rgb; }
vec3 texel(ivec2 p) { return texelFetch(u_src, clamp(p, u_pixels.xy, u_pixels.zw), 0).rgb; }
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 uv = (vec2(p) + 0.5) * u_texel;
    vec3 nw = texel(p + ivec2(-1, -1));
    vec3 ne = texel(p + ivec2(1, -1));
    vec3 sw = texel(p + ivec2(-1, 1));
    vec3 se = texel(p + ivec2(1, 1));
    vec3 m = texel(p);
    float lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se), lm = luma(m);
    float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
    vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
    float reduce = max((lnw + lne + lsw + lse) * (0.25 / 8.0), 1.0 / 128.0);
    float rcp_min = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcp_min, vec2(-8.0), vec2(8.0)) * u_texel;
    vec3 a = 0.5 * (at(uv + dir * (1.0 / 3.0 - 0.5)) + at(uv + dir * (2.0 / 3.0 - 0.5)));
    vec3 b = a * 0.5 + 0.25 * (at(uv - dir * 0.5) + at(uv + dir * 0.5));
    float lb = luma(b);
    vec3 c = (lb < lmin || lb > lmax) ? a : b;
    // Flat areas keep their own colour.
    o_color = vec4(lmax - lmin < max(0.0312, lmax * 0.125) ? m : c, 1.0);
}
)";

// Trails and particles: world-space vertices with their own colours. Their fog is worked out per
// vertex: a particle or a trail segment is small beside the distances over which fog changes, and
// effects pile up many layers deep, so per pixel it would be paid over and over.
inline const char* const kFxVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec2 v_uv;
out vec4 v_color;
#if FOG
uniform vec3 u_eye;
uniform vec3 u_fog_params;
out float v_fog;
#endif
void main() {
    v_uv = a_uv;
    v_color = a_color;
#if FOG
    v_fog = clamp((distance(a_pos, u_eye) - u_fog_params.x) * u_fog_params.y, 0.0, 1.0) * u_fog_params.z;
#endif
    gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

// Variants: TEXTURED (the material's texture, else white), SOFT (untextured particles drawn as
// soft round dots rather than hard squares), FOG.
inline const char* const kFxFs = R"(
in vec2 v_uv;
in vec4 v_color;
#if FOG
in float v_fog;
#endif
uniform vec4 u_color;
uniform sampler2D u_tex;
uniform vec3 u_fog_color;     // display values: effects blend in display space
layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_copy;  // the same again, for a pass that reads the picture
void main() {
    vec4 c = v_color * u_color;
#if TEXTURED
    c *= texture(u_tex, vec2(v_uv.x, 1.0 - v_uv.y));
#endif
#if SOFT
    c.a *= clamp((1.0 - length(v_uv * 2.0 - 1.0)) * 2.0, 0.0, 1.0);
#endif
#if FOG
    c.rgb = mix(c.rgb, u_fog_color, v_fog);
#endif
    o_color = c;
    o_copy = o_color;
}
)";

inline const char* const kOverlayVs = R"(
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

inline const char* const kOverlayFs = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o_color;
void main() { o_color = v_color * texture(u_tex, v_uv); }
)";

}  // namespace tg::gl_shaders

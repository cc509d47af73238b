#pragma once
// How a scene is lit and framed beyond its lights: the sky, the distance fog matched to it, shadows
// from the main directional light, gamma-correct lighting and anti-aliasing. One per scene, on any
// object; the first enabled one found counts. A scene without one is drawn in the plain look (camera
// clear colours, no fog, no shadows, lighting in display values), which keeps small test scenes
// exact.
#include "platform/math/color.h"
#include "platform/world/component.h"

namespace tg {

class World;

enum class AntiAliasing { None, Fxaa, Msaa4 };

class RenderSettings : public Component {
public:
    // Sky: a gradient from the horizon up to the zenith, and below the horizon towards the ground
    // colour, drawn behind everything by cameras that clear to a colour.
    bool sky = true;
    Color sky_zenith{0.23f, 0.42f, 0.72f, 1};
    Color sky_horizon{0.70f, 0.78f, 0.86f, 1};
    Color sky_ground{0.42f, 0.42f, 0.40f, 1};
    // Fog: none up to fog_start metres from the eye, then growing to fog_density at fog_end (and
    // beyond). Its colour is the sky's horizon, so that far ground fades into the sky.
    bool fog = true;
    float fog_start = 60;
    float fog_end = 900;
    float fog_density = 1;
    // Shadows of the main (brightest) directional light, in one map fitted to the main camera's view
    // up to shadow_distance metres; shadow_strength 1 leaves only the ambient light in the shadow.
    bool shadows = true;
    float shadow_distance = 80;
    int shadow_resolution = 2048;
    float shadow_strength = 0.85f;
    // Softer shadow edges from four filtered lookups instead of one; costs most on a software GL.
    bool soft_shadows = false;
    // Small meshes (wheels, track links, the parts batched into one draw) throw the shadow of their
    // turned box instead of their own: nearly the same shadow for a tenth of the vertices.
    bool shadow_boxes = true;
    // Lighting in linear light (colours and textures are display values, decoded before shading and
    // encoded again at the end).
    bool linear_lighting = true;
    AntiAliasing antialiasing = AntiAliasing::Fxaa;

    // The scene's settings: the first enabled RenderSettings in the world, or nullptr.
    static const RenderSettings* find(const World& world);
};

}  // namespace tg

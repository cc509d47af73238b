/*
 * Ties each scene look setting to the text name it carries in the component's type description,
 * and picks the one instance that counts for a world. The renderer looks it up again for each
 * frame it draws, so switching an instance on or off takes effect at the next draw.
 */
#include "platform/render/render_settings.h"

#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(RenderSettings, "RenderSettings") {
    t.field("sky", &RenderSettings::sky);
    t.field("sky_zenith", &RenderSettings::sky_zenith);
    t.field("sky_horizon", &RenderSettings::sky_horizon);
    t.field("sky_ground", &RenderSettings::sky_ground);
    t.field("fog", &RenderSettings::fog);
    t.field("fog_start", &RenderSettings::fog_start);
    t.field("fog_end", &RenderSettings::fog_end);
    t.field("fog_density", &RenderSettings::fog_density);
    t.field("shadows", &RenderSettings::shadows);
    t.field("shadow_distance", &RenderSettings::shadow_distance);
    t.field("shadow_resolution", &RenderSettings::shadow_resolution);
    t.field("shadow_strength", &RenderSettings::shadow_strength);
    t.field("soft_shadows", &RenderSettings::soft_shadows);
    t.field("shadow_boxes", &RenderSettings::shadow_boxes);
    t.field("linear_lighting", &RenderSettings::linear_lighting);
    t.field("antialiasing", &RenderSettings::antialiasing);
}

const RenderSettings* RenderSettings::find(const World& world) {
    // A disabled instance is passed over and does not end the search. With two enabled, the order
    // of find_components() decides.
    for (RenderSettings* s : world.find_components<RenderSettings>())
        if (s->is_active_and_enabled()) return s;
    return nullptr;
}

}  // namespace tg

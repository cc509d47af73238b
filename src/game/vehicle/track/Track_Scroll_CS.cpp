/*
 * Turns the rotation of one wheel into a texture offset. Enabling fetches the material, works out
 * the belt's side and broadcasts the component from its parent. Each update then adds the wheel's
 * turn since the last reading, but only once a MainBody_Setting_CS has arrived by message and
 * while it reports itself visible.
 */
#include "game/vehicle/track/Track_Scroll_CS.h"

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/running_gear_util.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/render/mesh_renderer.h"
#include "platform/world/world.h"

namespace tg {

void Track_Scroll_CS::on_enable() {
    if (initialized) return;
    initialized = true;
    if (auto* renderer = object().get<MeshRenderer>()) thisMaterial = renderer->material();
    if (!Reference_Wheel) {
        world().log().warning("Reference Wheel is not assigned in " + object().name());
        world().destroy(*this);
        return;
    }
    // A wheel at exactly 0 counts as side 1; TrackBroken_Linkage compares its message's side with
    // this number.
    direction = Reference_Wheel->local_position().y <= 0 ? 1 : 0;
    if (GameObject* parent = object().parent()) world().broadcast(*parent, msg::Get_Track_Scroll, this);
}

void Track_Scroll_CS::on_update() {
    const MainBody_Setting_CS* main = mainScript.get();
    const GameObject* reference = Reference_Wheel.get();
    if (!main || !main->Visible_Flag || !reference) return;
    if (referenceRead && reference->transform_version() == referenceVersion) return;
    referenceRead = true;
    referenceVersion = reference->transform_version();
    const float a = reference->local_euler_angles().y;
    // The wrap keeps the step small where the angle passes 360: from 359 to 2 the raw difference
    // of 357 becomes -3, so a rate of 0.0005 moves the offset by -0.0015.
    const float d = running_gear::wrap_delta(previousAng - a);
    offsetX += Scroll_Rate * d;
    if (thisMaterial) thisMaterial->set_texture_offset(Tex_Name, Vec2{offsetX, 0});
    previousAng = a;
}

void Track_Scroll_CS::TrackBroken_Linkage(int side) {
    if (side == direction) world().destroy(object());
}

TG_COMPONENT(Track_Scroll_CS, "Track_Scroll_CS") {
    t.field("Reference_Wheel", &Track_Scroll_CS::Reference_Wheel);
    t.field("Scroll_Rate", &Track_Scroll_CS::Scroll_Rate);
    t.field("Tex_Name", &Track_Scroll_CS::Tex_Name);
    t.handler<&Track_Scroll_CS::Get_MainScript>(msg::Get_MainScript);
    t.handler<&Track_Scroll_CS::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
}

}  // namespace tg

/*
 * Spins a wheel by copying another wheel's turn, scaled by the ratio of their radii. on_create
 * fixes the side first, since the handlers choose their reference by it; a handler that accepts
 * its source stores the rate and the mode that on_update then follows. Nothing turns until the
 * main script and a source have arrived, and a source without a usable reference wheel makes the
 * component destroy itself.
 */
#include "game/vehicle/track/Static_Wheel_CS.h"

#include <cmath>

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/Track_Scroll_CS.h"
#include "game/vehicle/track/running_gear_util.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/math/quat.h"
#include "platform/physics/collider.h"
#include "platform/world/world.h"

namespace tg {

void Static_Wheel_CS::on_create() { isLeft = object().local_position().y > 0; }

void Static_Wheel_CS::Get_Static_Track(Ref<Static_Track_CS> script) {
    trackScript = script;
    const Static_Track_CS* track = script.get();
    if (track && track->Reference_L && track->Reference_R) {
        const float own = running_gear::mesh_radius(object()) + Radius_Offset;
        // The smaller wheel turns faster: a reference radius of 0.4 and an own radius of 0.2 give
        // a rate of 2.
        rate_ = (isLeft ? track->Reference_Radius_L : track->Reference_Radius_R) / own;
        withStaticTrack = true;
    } else {
        world().log().warning("Static_Wheel can not find the reference wheel in the Static_Tracks.");
        world().destroy(*this);
    }
}

void Static_Wheel_CS::Get_Track_Scroll(Ref<Track_Scroll_CS> script) {
    const Track_Scroll_CS* scroll = script.get();
    const GameObject* reference = scroll ? scroll->Reference_Wheel.get() : nullptr;
    if (!reference) {
        world().log().warning("Static_Wheel can not find the reference wheel in the Scroll_Tracks.");
        world().destroy(*this);
        return;
    }
    const float y = reference->local_position().y;
    // The belt of the other side is ignored and changes nothing here; a reference at exactly 0
    // matches neither side.
    if ((isLeft && y > 0) || (!isLeft && y < 0)) {
        scrollScript = script;
        rate_ = (running_gear::mesh_radius(*reference) + Radius_Offset) /
                (running_gear::mesh_radius(object()) + Radius_Offset);
        withStaticTrack = false;
    }
}

// The wheel turns about its parent's Y axis (its Euler Y angle changes by the turn): the turn is
// composed onto its rotation without a round trip through Euler angles, and a wheel that did not turn
// is not written.
void Static_Wheel_CS::on_update() {
    const MainBody_Setting_CS* main = mainScript.get();
    if (!main || !main->Visible_Flag) return;
    float turn = 0;
    if (withStaticTrack) {
        const Static_Track_CS* track = trackScript.get();
        if (!track) return;
        turn = (isLeft ? track->Delta_Ang_L : track->Delta_Ang_R) * rate_;
    } else {
        const Track_Scroll_CS* scroll = scrollScript.get();
        const GameObject* reference = scroll ? scroll->Reference_Wheel.get() : nullptr;
        if (!reference) return;
        // An unchanged version means no turn, so the Euler conversion is skipped; referenceRead
        // lets the first read through even when the version equals the initial 0.
        if (referenceRead && reference->transform_version() == referenceVersion) return;
        referenceRead = true;
        referenceVersion = reference->transform_version();
        const float a = reference->local_euler_angles().y;
        // Old minus new makes the turn negative for a growing angle, and the minus sign below
        // restores it: from 10 to 14 at rate 1.5 gives -6 here and a rotation of +6.
        turn = running_gear::wrap_delta(previousReferenceAng - a) * rate_;
        previousReferenceAng = a;
    }
    // A zero own radius can make the rate infinite or NaN; composed onto the rotation, such a
    // value would stay in it for good.
    if (turn == 0 || !std::isfinite(turn)) return;
    GameObject& o = object();
    o.set_local_rotation(angle_axis(-turn, Vec3::up()) * o.local_rotation());
}

void Static_Wheel_CS::TrackBroken_Linkage(int side) {
    // Side 0 is left and 1 is right; another value passes for both.
    if ((side == 0 && !isLeft) || (side == 1 && isLeft)) return;
    if (auto* sphere = object().get<SphereCollider>())
        if (const Mesh* mesh = running_gear::mesh_of(object())) sphere->radius = mesh->bounds.extents.x;
    world().destroy(*this);
}

TG_COMPONENT(Static_Wheel_CS, "Static_Wheel_CS") {
    t.field("Radius_Offset", &Static_Wheel_CS::Radius_Offset);
    t.handler<&Static_Wheel_CS::Get_MainScript>(msg::Get_MainScript);
    t.handler<&Static_Wheel_CS::Get_Static_Track>(msg::Get_Static_Track);
    t.handler<&Static_Wheel_CS::Get_Track_Scroll>(msg::Get_Track_Scroll);
    t.handler<&Static_Wheel_CS::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
}

}  // namespace tg

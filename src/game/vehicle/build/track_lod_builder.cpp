/*
 * Gives a hull with Track_LOD_CS a second, static running gear beside the physical one.
 * add_static_gear copies the belt's object as a sibling and notes both gears and the belt
 * thickness in the Track_LOD_CS; once the static belt is converted, finish_track_lod collects the
 * wheels from those notes. undo_static_gear reverses this before a rebuild, and has to run while
 * Wheels and Belt_Thickness still describe the old gear.
 */
#include "game/vehicle/build/track_lod_builder.h"

#include "game/vehicle/build/running_gear_builder.h"
#include "game/vehicle/track/Create_Records.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Static_Wheel_CS.h"
#include "game/vehicle/track/Track_LOD_CS.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

namespace {

// Looks only at the direct parent of the belt's object, so a Track_LOD_CS higher up is not found.
Track_LOD_CS* lod_of(const Create_TrackBelt_CS& belt) {
    GameObject* hull = belt.object().parent();
    return hull ? hull->get<Track_LOD_CS>() : nullptr;
}

}  // namespace

void undo_static_gear(Create_TrackBelt_CS& belt) {
    Track_LOD_CS* lod = lod_of(belt);
    // The last test keeps a call made with the static copy's own record from destroying the object
    // that record sits on.
    if (!lod || !lod->Static_Gear || lod->Static_Gear.get() == &belt.object()) return;
    for (const Ref<GameObject>& wheel : lod->Wheels) {
        if (!wheel) continue;
        auto* sphere = wheel->get<SphereCollider>();
        if (!sphere) continue;
        // With a Belt_Thickness of 0.03, a radius of 0.38 goes back to 0.35; a drive wheel's
        // Radius is kept equal to its sphere.
        sphere->radius -= lod->Belt_Thickness;
        if (auto* drive = wheel->get<Drive_Wheel_CS>()) drive->Radius = sphere->radius;
    }
    belt.world().destroy_now(*lod->Static_Gear);
    lod->Static_Gear = nullptr;
    lod->Wheels.clear();
}

Create_TrackBelt_CS* add_static_gear(Create_TrackBelt_CS& belt) {
    Track_LOD_CS* lod = lod_of(belt);
    if (!lod) return nullptr;
    GameObject& o = belt.object();
    World& world = o.world();
    if (belt.Static_Flag) {
        world.log().warning("Create_TrackBelt_CS on '" + o.path() +
                            "': the hull carries Track_LOD_CS, which builds the static belt beside the physical "
                            "one; Static_Flag is ignored.");
        belt.Static_Flag = false;
    }
    GameObject& copy = world.instantiate(o, o.parent());
    copy.set_name("Static_Track");
    copy.set_local_position(o.local_position());
    copy.set_local_rotation(o.local_rotation());
    auto* record = copy.get<Create_TrackBelt_CS>();
    record->Static_Flag = true;
    lod->Physical_Gear = &o;
    lod->Static_Gear = &copy;
    lod->Belt_Thickness = static_belt_thickness(belt);
    return record;
}

void finish_track_lod(GameObject& top) {
    for (Track_LOD_CS* lod : top.get_all_in_children<Track_LOD_CS>(true)) {
        if (!lod->Static_Gear || !lod->Physical_Gear) continue;
        // Cleared first so that a second run does not list a wheel twice.
        lod->Wheels.clear();
        lod->object().visit_subtree(true, [&](const GameObject& g) {
            if (&g == lod->Static_Gear.get() || &g == lod->Physical_Gear.get()) return true;
            if (!grows_with_static_belt(g)) return true;
            auto& wheel = const_cast<GameObject&>(g);
            lod->Wheels.emplace_back(&wheel);
            // A return roller turns with the static belt as a static wheel would; it starts off and the
            // level of detail switches between it and the roller's physics.
            if (g.name().rfind("SupportWheel", 0) == 0 && !g.get<Static_Wheel_CS>()) {
                // Added only where none exists, so a repeated run leaves an earlier one and its
                // settings alone.
                auto& turned = wheel.add<Static_Wheel_CS>();
                if (const GameObject* parent = g.parent())
                    if (const auto* record = parent->get<Create_SupportWheel_CS>())
                        turned.Radius_Offset = record->Radius_Offset;
                turned.set_enabled(false);
            }
            return true;
        });
    }
}

}  // namespace tg

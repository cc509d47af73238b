/*
 * Start-up of a wall's parameter holder and of its blocks, each acting once: the holder notes its
 * own object, the block component adds physics and leaves.
 */
#include "game/vehicle/track/Wall_Builder_CS.h"

#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

void Wall_Builder_CS::on_enable() {
    if (initialized) return;
    initialized = true;
    // Overwrites any parent set beforehand; enabling again later leaves the value alone.
    Parent_Transform = &object();
}

void Wall_Builder_Finishing_CS::on_enable() {
    // A block that already has a rigid body keeps its mass and name; Mass counts only for a body
    // added here. The component goes in either case.
    if (!object().get<RigidBody>()) {
        object().add<RigidBody>().mass = Mass;
        object().set_name("Block(Work)");
    }
    world().destroy(*this);
}

TG_COMPONENT(Wall_Builder_CS, "Wall_Builder_CS") {
    using W = Wall_Builder_CS;
    t.field("Type", &W::Type);
    t.field("X_Number", &W::X_Number);
    t.field("Y_Number", &W::Y_Number);
    t.field("Z_Number", &W::Z_Number);
    t.field("X_Spacing", &W::X_Spacing);
    t.field("Y_Spacing", &W::Y_Spacing);
    t.field("Z_Spacing", &W::Z_Spacing);
    t.field("Scale", &W::Scale);
    t.field("Block_Mass", &W::Block_Mass);
    t.field("Block_Mesh", &W::Block_Mesh);
    t.field("Block_Material", &W::Block_Material);
    t.field("Collider_Mesh", &W::Collider_Mesh);
    t.field("Collider_Material", &W::Collider_Material);
    t.field("Convex", &W::Convex);
    t.field("Parent_Transform", &W::Parent_Transform);
}

TG_COMPONENT(Wall_Builder_Finishing_CS, "Wall_Builder_Finishing_CS") {
    t.field("Mass", &Wall_Builder_Finishing_CS::Mass);
}

}  // namespace tg

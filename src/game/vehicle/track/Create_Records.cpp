/*
 * Registers the fields of the running gear's construction records and gives the records their
 * small amount of behaviour. In a running game a record removes itself on creation, except a track
 * belt with Static_Flag set, which stays and constrains its parent's rigid body. Aligned records
 * that still exist have their object's local Z angle put back to 90 on each update. The
 * registrations share templates that follow the inheritance of the records, so a setting common to
 * several wheel kinds is registered in one place.
 */
#include "game/vehicle/track/Create_Records.h"

#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

// Destroys the component only, not its object, so whatever hangs below that object stays. Outside
// a running game the record is kept with its settings.
void Construction_Record::on_create() {
    if (world().is_playing()) world().destroy(*this);
}

// A track belt that stays in a running game is corrected here too, since it inherits this method.
void Aligned_Construction_Record::on_update() {
    GameObject& o = object();
    const Vec3 e = o.local_euler_angles();
    // X and Y are kept: angles of (10, 20, 85) become (10, 20, 90). The test avoids writing the
    // transform when the angle is already right.
    if (e.z != 90) o.set_local_euler_angles(Vec3{e.x, e.y, 90});
}

// Replaces the inherited on_create without calling it, so the check for a running game and the
// removal have to be repeated here.
void Create_TrackBelt_CS::on_create() {
    if (!world().is_playing()) return;
    // Static_Flag is false by default, so an ordinary belt record leaves at this point and never
    // touches the hull.
    if (!Static_Flag) {
        world().destroy(*this);
        return;
    }
    // The hull may only settle in X and Y while the physical belt comes to rest on the wheels.
    GameObject* hull = object().parent();
    // The belt's object must be a direct child of the hull. Having no parent and having a parent
    // without a rigid body both end in the same error, and the record then stays without holding
    // anything.
    RigidBody* body = hull ? hull->get<RigidBody>() : nullptr;
    if (!body) {
        world().log().error("Create_TrackBelt_CS on '" + object().path() + "' finds no rigid body on its parent.");
        return;
    }
    // This assignment replaces any constraints the body already had. Nothing in this method lifts
    // them or puts the earlier drag back, so they last until other code changes them.
    body->constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotation;
    body->drag = 15;
}

// The wheel settings every wheel record takes, in the order the records list them.
template <class T>
void wheel_body_fields(TypeBuilder<T>& t) {
    // The member pointers name the base class, so this works for any T derived from Wheel_Record.
    // The defaults still come from each record's own constructor: 0.3 for the radius in the base,
    // 0.12 in the Type89 record.
    t.field("Wheel_Mass", &Wheel_Record::Wheel_Mass);
    t.field("Wheel_Radius", &Wheel_Record::Wheel_Radius);
}
template <class T>
void wheel_part_fields(TypeBuilder<T>& t) {
    // Kept apart from mass and radius because records register their collider and look fields
    // between the two groups.
    t.field("Drive_Wheel", &Wheel_Record::Drive_Wheel);
    t.field("Wheel_Resize", &Wheel_Record::Wheel_Resize);
    t.field("ScaleDown_Size", &Wheel_Record::ScaleDown_Size);
    t.field("Return_Speed", &Wheel_Record::Return_Speed);
    t.field("Wheel_Durability", &Wheel_Record::Wheel_Durability);
}
// Mass and radius, collider material, look and loose colliders, then the parts' settings.
template <class T>
void rolling_wheel_fields(TypeBuilder<T>& t) {
    // T must derive from Rolling_Wheel_Record, which declares the collider and look members used
    // below. Records that name those members differently have to call the two smaller helpers
    // themselves.
    wheel_body_fields(t);
    t.field("Collider_Material", &Rolling_Wheel_Record::Collider_Material);
    t.field("Wheel_Mesh", &Rolling_Wheel_Record::Wheel_Mesh);
    t.field("Wheel_Material", &Rolling_Wheel_Record::Wheel_Material);
    t.field("Collider_Mesh", &Rolling_Wheel_Record::Collider_Mesh);
    t.field("Collider_Mesh_Sub", &Rolling_Wheel_Record::Collider_Mesh_Sub);
    wheel_part_fields(t);
}

// The arm settings come first, then the shared wheel block, then RealTime_Flag. Wheel_Distance is
// registered here because the shared base does not declare it; each record that has one declares
// its own.
TG_COMPONENT(Create_RoadWheel_CS, "Create_RoadWheel_CS") {
    using R = Create_RoadWheel_CS;
    t.field("Fit_ST_Flag", &R::Fit_ST_Flag);
    t.field("Sus_Distance", &R::Sus_Distance);
    t.field("Num", &R::Num);
    t.field("Spacing", &R::Spacing);
    t.field("Sus_Length", &R::Sus_Length);
    t.field("Sus_Angle", &R::Sus_Angle);
    t.field("Sus_Anchor", &R::Sus_Anchor);
    t.field("Sus_Mass", &R::Sus_Mass);
    t.field("Sus_Spring", &R::Sus_Spring);
    t.field("Sus_Damper", &R::Sus_Damper);
    t.field("Sus_Target", &R::Sus_Target);
    t.field("Sus_Forward_Limit", &R::Sus_Forward_Limit);
    t.field("Sus_Backward_Limit", &R::Sus_Backward_Limit);
    t.field("Sus_L_Mesh", &R::Sus_L_Mesh);
    t.field("Sus_R_Mesh", &R::Sus_R_Mesh);
    t.field("Sus_L_Material", &R::Sus_L_Material);
    t.field("Sus_R_Material", &R::Sus_R_Material);
    t.field("Reinforce_Radius", &R::Reinforce_Radius);
    t.field("Wheel_Distance", &R::Wheel_Distance);
    rolling_wheel_fields(t);
    t.field("RealTime_Flag", &R::RealTime_Flag);
}

// Three levels are described in turn: parent arms, child arms and wheels, each with its own count,
// spacing and Y offset.
TG_COMPONENT(Create_RoadWheel_Type89_CS, "Create_RoadWheel_Type89_CS") {
    using R = Create_RoadWheel_Type89_CS;
    t.field("Fit_ST_Flag", &R::Fit_ST_Flag);
    t.field("Distance", &R::Distance);
    t.field("Spring", &R::Spring);
    t.field("ParentArm_Num", &R::ParentArm_Num);
    t.field("ParentArm_Spacing", &R::ParentArm_Spacing);
    t.field("ParentArm_Offset_Y", &R::ParentArm_Offset_Y);
    t.field("ParentArm_AngleLimit", &R::ParentArm_AngleLimit);
    t.field("ParentArm_Mass", &R::ParentArm_Mass);
    t.field("ParentArm_L_Mesh", &R::ParentArm_L_Mesh);
    t.field("ParentArm_R_Mesh", &R::ParentArm_R_Mesh);
    t.field("ParentArm_L_Material", &R::ParentArm_L_Material);
    t.field("ParentArm_R_Material", &R::ParentArm_R_Material);
    t.field("ChildArm_Num", &R::ChildArm_Num);
    t.field("ChildArm_Spacing", &R::ChildArm_Spacing);
    t.field("ChildArm_Offset_Y", &R::ChildArm_Offset_Y);
    t.field("ChildArm_AngleLimit", &R::ChildArm_AngleLimit);
    t.field("ChildArm_Mass", &R::ChildArm_Mass);
    t.field("ChildArm_L_Mesh", &R::ChildArm_L_Mesh);
    t.field("ChildArm_R_Mesh", &R::ChildArm_R_Mesh);
    t.field("ChildArm_L_Material", &R::ChildArm_L_Material);
    t.field("ChildArm_R_Material", &R::ChildArm_R_Material);
    t.field("Wheel_Num", &R::Wheel_Num);
    t.field("Wheel_Spacing", &R::Wheel_Spacing);
    t.field("Wheel_Offset_Y", &R::Wheel_Offset_Y);
    // This record derives from Wheel_Record directly and has its own Wheel_Collider_Material and
    // Wheel_Collider_Mesh, and no second collider mesh. That is why it cannot use
    // rolling_wheel_fields and calls the two halves around its own fields.
    wheel_body_fields(t);
    t.field("Wheel_Collider_Material", &R::Wheel_Collider_Material);
    t.field("Wheel_Mesh", &R::Wheel_Mesh);
    t.field("Wheel_Material", &R::Wheel_Material);
    t.field("Wheel_Collider_Mesh", &R::Wheel_Collider_Mesh);
    wheel_part_fields(t);
    t.field("RealTime_Flag", &R::RealTime_Flag);
}

// Static_Flag and Radius_Offset are this record's own members, separate from those of the same
// name in End_Wheel_Record. A change to one pair does not reach the other.
TG_COMPONENT(Create_SupportWheel_CS, "Create_SupportWheel_CS") {
    using R = Create_SupportWheel_CS;
    t.field("Wheel_Distance", &R::Wheel_Distance);
    t.field("Num", &R::Num);
    t.field("Spacing", &R::Spacing);
    rolling_wheel_fields(t);
    t.field("Static_Flag", &R::Static_Flag);
    t.field("Radius_Offset", &R::Radius_Offset);
    t.field("RealTime_Flag", &R::RealTime_Flag);
}

// Derives from Construction_Record alone, so its object is not held at a local Z angle of 90 and
// none of the wheel helpers fit. Mass, radius, drive flag and durability are therefore listed by
// hand, and there are no resize settings.
TG_COMPONENT(Create_SteeredWheel_CS, "Create_SteeredWheel_CS") {
    using R = Create_SteeredWheel_CS;
    t.field("Shaft_Mass", &R::Shaft_Mass);
    t.field("Shaft_Mesh", &R::Shaft_Mesh);
    t.field("Shaft_Material", &R::Shaft_Material);
    t.field("Shaft_Collider_Radius", &R::Shaft_Collider_Radius);
    t.field("Sus_Vertical_Range", &R::Sus_Vertical_Range);
    t.field("Sus_Vertical_Spring", &R::Sus_Vertical_Spring);
    t.field("Sus_Vertical_Damper", &R::Sus_Vertical_Damper);
    t.field("Sus_Torsion_Range", &R::Sus_Torsion_Range);
    t.field("Sus_Torsion_Spring", &R::Sus_Torsion_Spring);
    t.field("Sus_Torsion_Damper", &R::Sus_Torsion_Damper);
    t.field("Sus_Anchor_Offset_Y", &R::Sus_Anchor_Offset_Y);
    t.field("Sus_Anchor_Offset_Z", &R::Sus_Anchor_Offset_Z);
    t.field("Hub_Distance", &R::Hub_Distance);
    t.field("Hub_Offset_Y", &R::Hub_Offset_Y);
    t.field("Hub_Offset_Z", &R::Hub_Offset_Z);
    t.field("Hub_Mass", &R::Hub_Mass);
    t.field("Hub_Spring", &R::Hub_Spring);
    t.field("Hub_Mesh_L", &R::Hub_Mesh_L);
    t.field("Hub_Mesh_R", &R::Hub_Mesh_R);
    t.field("Hub_Material_L", &R::Hub_Material_L);
    t.field("Hub_Material_R", &R::Hub_Material_R);
    t.field("Hub_Anchor_Offset_X", &R::Hub_Anchor_Offset_X);
    t.field("Hub_Anchor_Offset_Z", &R::Hub_Anchor_Offset_Z);
    t.field("Hub_Collider_Radius", &R::Hub_Collider_Radius);
    t.field("Wheel_Distance", &R::Wheel_Distance);
    t.field("Wheel_Radius", &R::Wheel_Radius);
    t.field("Wheel_Collider_Material", &R::Wheel_Collider_Material);
    t.field("Wheel_Offset_Y", &R::Wheel_Offset_Y);
    t.field("Wheel_Offset_Z", &R::Wheel_Offset_Z);
    t.field("Wheel_Mass", &R::Wheel_Mass);
    t.field("Wheel_Mesh", &R::Wheel_Mesh);
    t.field("Wheel_Material", &R::Wheel_Material);
    t.field("Wheel_Collider_Mesh", &R::Wheel_Collider_Mesh);
    t.field("Steer_Flag", &R::Steer_Flag);
    t.field("Reverse_Flag", &R::Reverse_Flag);
    t.field("Max_Angle", &R::Max_Angle);
    t.field("Rotation_Speed", &R::Rotation_Speed);
    t.field("Drive_Wheel", &R::Drive_Wheel);
    t.field("Wheel_Durability", &R::Wheel_Durability);
}

// An aligned record without wheels: it keeps the Z angle of 90 but takes nothing from the wheel
// helpers.
TG_COMPONENT(Create_SwingBall_CS, "Create_SwingBall_CS") {
    using R = Create_SwingBall_CS;
    t.field("Distance", &R::Distance);
    t.field("Num", &R::Num);
    t.field("Spacing", &R::Spacing);
    t.field("Mass", &R::Mass);
    t.field("Gravity", &R::Gravity);
    t.field("Radius", &R::Radius);
    t.field("Range", &R::Range);
    t.field("Spring", &R::Spring);
    t.field("Damper", &R::Damper);
    t.field("Layer", &R::Layer);
    t.field("Collider_Material", &R::Collider_Material);
}

// The sprocket and the idler are built alike and take the same fields.
template <class T>
void end_wheel_fields(TypeBuilder<T>& t) {
    // T must derive from End_Wheel_Record. A field added here appears on both the sprocket and the
    // idler.
    t.field("Static_Flag", &End_Wheel_Record::Static_Flag);
    t.field("Radius_Offset", &End_Wheel_Record::Radius_Offset);
    t.field("Invisible_Physics_Wheel", &End_Wheel_Record::Invisible_Physics_Wheel);
    t.field("Arm_Flag", &End_Wheel_Record::Arm_Flag);
    t.field("Arm_Distance", &End_Wheel_Record::Arm_Distance);
    t.field("Arm_Length", &End_Wheel_Record::Arm_Length);
    t.field("Arm_Angle", &End_Wheel_Record::Arm_Angle);
    t.field("Arm_L_Mesh", &End_Wheel_Record::Arm_L_Mesh);
    t.field("Arm_R_Mesh", &End_Wheel_Record::Arm_R_Mesh);
    t.field("Arm_L_Material", &End_Wheel_Record::Arm_L_Material);
    t.field("Arm_R_Material", &End_Wheel_Record::Arm_R_Material);
    t.field("Wheel_Distance", &End_Wheel_Record::Wheel_Distance);
    rolling_wheel_fields(t);
}

TG_COMPONENT(Create_SprocketWheel_CS, "Create_SprocketWheel_CS") { end_wheel_fields(t); }
// Same fields, other defaults. Constructors run from base to derived, so the idler's Wheel_Radius
// goes from 0.3 to 0.375 and ends at 0.35, while the sprocket keeps 0.375.
TG_COMPONENT(Create_IdlerWheel_CS, "Create_IdlerWheel_CS") { end_wheel_fields(t); }

TG_COMPONENT(Create_TrackBelt_CS, "Create_TrackBelt_CS") {
    using R = Create_TrackBelt_CS;
    t.field("Rear_Flag", &R::Rear_Flag);
    t.field("SelectedAngle", &R::SelectedAngle);
    t.field("Angle_Rear", &R::Angle_Rear);
    t.field("Number_Straight", &R::Number_Straight);
    t.field("Spacing", &R::Spacing);
    t.field("Distance", &R::Distance);
    t.field("Track_Mass", &R::Track_Mass);
    // A nested value: Box_Info describes its own centre and size through its describe function.
    t.field("Collider_Info", &R::Collider_Info);
    t.field("Collider_Material", &R::Collider_Material);
    t.field("Track_R_Mesh", &R::Track_R_Mesh);
    t.field("Track_L_Mesh", &R::Track_L_Mesh);
    t.field("Track_R_Material", &R::Track_R_Material);
    t.field("Track_L_Material", &R::Track_L_Material);
    t.field("SubJoint_Type", &R::SubJoint_Type);
    t.field("Reinforce_Radius", &R::Reinforce_Radius);
    t.field("Special_Offset", &R::Special_Offset);
    t.field("Track_Durability", &R::Track_Durability);
    t.field("BreakForce", &R::BreakForce);
    t.field("RealTime_Flag", &R::RealTime_Flag);
    // The one field of this record that on_create reads; it decides whether the record stays in a
    // running game.
    t.field("Static_Flag", &R::Static_Flag);
    t.field("Prefab_Flag", &R::Prefab_Flag);
}

}  // namespace tg

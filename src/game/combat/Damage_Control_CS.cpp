/*
 * Decides whether a hit breaks a vehicle part and carries the breakage to the parts that depend on
 * it. Breaker compares the energy with the two thresholds; Penetration then picks the reaction for
 * the part's Type. That reaction changes the part itself and sends messages up or down the object
 * tree, where other instances of this component answer in their linkage handlers. Since a
 * broadcast can come back to its sender, isLiving is cleared before the message goes out, and most
 * handlers stop when it is false.
 */
#include "game/combat/Damage_Control_CS.h"

#include "game/combat/Trouble_Receiver.h"
#include "game/combat/combat_messages.h"
#include "game/combat/gun_messages.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Stabilizer_CS.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/nav/nav_obstacle.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_renderer.h"
#include "platform/world/world.h"

namespace tg {

namespace {

// One level is the parent, zero the object itself; the result is null when the chain is shorter
// than asked, so callers must check it.
GameObject* ancestor(GameObject& o, int levels) {
    GameObject* p = &o;
    for (int i = 0; i < levels && p; ++i) p = p->parent();
    return p;
}

// Switched off at once (no later step of this frame runs it), gone at the end of the frame.
void remove_component(Component& c) {
    c.set_enabled(false);
    c.world().destroy(c);
}

}  // namespace

bool Damage_Control_CS::Breaker(float hitEnergy) {
    // With the default thresholds, 130000 penetrates, 110000 causes trouble but returns false, and
    // 90000 does nothing.
    if (hitEnergy >= Durability) {
        // An armour or track collider is destroyed during this call, so a caller should take what
        // it needs from the part before the hit.
        Penetration();
        return true;
    }
    if (hitEnergy >= Sub_Durability) Trouble();
    return false;
}

void Damage_Control_CS::on_start() {
    GameObject& o = object();
    if (Type == kTrackCollider) {
        if (auto* collider = o.get<Collider>()) collider->is_trigger = true;
        if (auto* renderer = o.get<MeshRenderer>()) renderer->set_enabled(false);
        // A track collider's Direction is worked out here and replaces the set value. Under a
        // static track piece the local y decides, so 0.3 is left (0); elsewhere the local x does,
        // so -1.2 is left. Exactly 0 counts as right in both cases. Physics track pieces keep the
        // Direction they were given.
        const GameObject* parent = o.parent();
        if (parent && parent->get<Static_Track_CS>())
            Direction = o.local_position().y > 0 ? 0 : 1;
        else
            Direction = o.local_position().x < 0 ? 0 : 1;
    } else if (Type == kArmourCollider) {
        if (auto* renderer = o.get<MeshRenderer>()) renderer->set_enabled(false);
    }
}

void Damage_Control_CS::on_joint_break(float /*force*/) {
    // A link torn apart under load opens the belt just as a penetrating hit does.
    if (Type == kPhysicsTrack) PhysicsTrack_Broken();
}

void Damage_Control_CS::Penetration() {
    switch (Type) {
        case kArmourCollider:
            if (!isLiving) return;
            isLiving = false;
            // The parent's handler breaks it without comparing any energy, so a penetrated plate
            // takes its part with it whatever that part's Durability. The message goes out first,
            // while the parent can still be reached from here.
            if (GameObject* parent = object().parent()) world().send(*parent, msg::Penetration);
            world().destroy_now(object());
            return;
        case kTurret: Turret_Broken(); return;
        case kCannon:
        case kBarrel: {
            if (!isLiving) return;
            isLiving = false;
            // Both counts lead to the turret's base, a barrel part sitting one level deeper than a
            // cannon part. A lost gun therefore breaks the whole turret.
            GameObject* base = ancestor(object(), Type == kCannon ? 2 : 3);
            if (base) world().broadcast(*base, msg::Turret_Broken);
            remove_component(*this);
            return;
        }
        case kMainBody: MainBody_Broken(); return;
        case kPhysicsTrack: PhysicsTrack_Broken(); return;
        case kPhysicsWheel: Physics_Wheel_Broken(); return;
        case kTrackCollider: TrackCollider_Broken(); return;
        default: return;
    }
}

void Damage_Control_CS::Turret_Broken() {
    // The broadcast from a broken gun also reaches parts that are not turrets, hence the Type
    // check.
    if (Type != kTurret || !isLiving) return;
    isLiving = false;
    GameObject* base = object().parent();
    if (!base) {
        remove_component(*this);
        return;
    }
    // Fetched before the base is moved, since afterwards the same climb would end at a different
    // object.
    GameObject* carrier = ancestor(*base, 2);
    if (const GameObject* effect = Damage_Effect_Object.get())
        world().instantiate(*effect, base->position(), base->rotation(), carrier);
    world().broadcast(*base, msg::TurretBroken_Linkage);
    if (Coming_Off) {
        // Mass applies only to a body added here; one already present keeps its own. The base then
        // moves up beside the carrier, keeping its place in the world, and is no longer carried
        // along.
        if (!base->get<RigidBody>()) base->add<RigidBody>().mass = Mass;
        base->set_parent(carrier ? carrier->parent() : nullptr, true);
    }
    // Child turrets are left out of the carrier's count, so Set_ChildTurret has to arrive before
    // the turret breaks.
    if (!isChildTurret && carrier) world().send(*carrier, msg::Reduce_Turret_Number);
    remove_component(*this);
}

void Damage_Control_CS::Reduce_Turret_Number() {
    // When the hull breaks first, its turrets break in turn and report back here; this check ends
    // that loop. Otherwise a Turret_Number of 2 survives one loss and the second breaks the hull.
    if (!isLiving) return;
    Turret_Number -= 1;
    if (Turret_Number <= 0) MainBody_Broken();
}

void Damage_Control_CS::Set_ChildTurret() {
    if (Type == kTurret) isChildTurret = true;
}

void Damage_Control_CS::TurretBroken_Linkage() {
    if (!isLiving) return;
    // Unlike in Penetration, the armour goes without telling its parent, as the turret is already
    // breaking. Cannon and barrel objects stay and only lose this component.
    if (Type == kArmourCollider) {
        isLiving = false;
        world().destroy_now(object());
    } else if (Type == kCannon || Type == kBarrel) {
        isLiving = false;
        remove_component(*this);
    }
}

void Damage_Control_CS::MainBodyBroken_Linkage() {
    if (!isLiving) return;
    if (Type == kTurret) {
        Turret_Broken();
    } else if (Type == kArmourCollider) {
        isLiving = false;
        world().destroy_now(object());
    }
}

void Damage_Control_CS::TrackBroken_Linkage(int tempDirection) {
    // There is no isLiving check here on purpose of the flow: the track piece that sent the
    // broadcast is already marked broken, yet must still come off with the others on its side.
    if (tempDirection != Direction) return;
    if (Type == kTrackCollider) {
        isLiving = false;
        world().destroy_now(object());
    } else if (Type == kPhysicsTrack) {
        isLiving = false;
        object().detach_to_root(true);
        world().destroy(object(), kLoosePartLifetime);
    }
}

void Damage_Control_CS::Trouble() {
    // The turret's base carries its traverse; a gun's cannon base (a barrel part's grandparent) its firing.
    GameObject* base = nullptr;
    switch (Type) {
        case kTurret:
        case kCannon: base = object().parent(); break;
        case kBarrel: base = ancestor(object(), 2); break;
        default: return;
    }
    Trouble_Receiver* receiver = base ? base->get<Trouble_Receiver>() : nullptr;
    // The effect is made only when the receiver answers true, and it is given the same
    // Trouble_Time.
    if (receiver && receiver->Trouble(Trouble_Time)) Create_Trouble_Effect(*base);
}

void Damage_Control_CS::Create_Trouble_Effect(GameObject& baseTransform) {
    const GameObject* effect = Trouble_Effect_Object.get();
    if (!effect) return;
    GameObject& made = world().instantiate(*effect, baseTransform.position(), baseTransform.rotation(), &baseTransform);
    world().send(made, msg::Set_Delete_Count, Trouble_Time, Receiver::Required);
}

void Damage_Control_CS::MainBody_Broken() {
    if (!isLiving) return;
    isLiving = false;
    GameObject& hull = object();
    // Starts from the hull's parent, so that objects beside the hull hear it as well as those
    // below.
    if (GameObject* top = hull.parent()) world().broadcast(*top, msg::MainBodyBroken_Linkage);
    if (!hull.get<NavObstacle>()) {
        auto& obstacle = hull.add<NavObstacle>();
        obstacle.carving = true;
        obstacle.carving_move_threshold = 1;
    }
    start_routine(Disable_Constraints(), "Disable_Constraints");
}

// The component has to outlive the break by one physics step because this routine belongs to it;
// it removes itself only after freeing the body's constraints.
Routine Damage_Control_CS::Disable_Constraints() {
    co_await next_physics_step();
    if (auto* body = object().get<RigidBody>()) body->constraints = RigidbodyConstraints::None;
    remove_component(*this);
}

void Damage_Control_CS::PhysicsTrack_Broken() {
    if (!isLiving) return;
    isLiving = false;
    // The hinge goes first, opening the belt here; the broadcast then loosens all pieces of this
    // side, this one included.
    if (auto* hinge = object().get<HingeJoint>()) world().destroy_now(*hinge);
    world().broadcast(Track_Linkage_Top(), msg::TrackBroken_Linkage, Direction);
}

void Damage_Control_CS::Physics_Wheel_Broken() {
    if (!isLiving) return;
    isLiving = false;
    GameObject& o = object();
    if (auto* hinge = o.get<HingeJoint>()) world().destroy_now(*hinge);
    if (auto* drive = o.get<Drive_Wheel_CS>()) remove_component(*drive);
    if (auto* stabilizer = o.get<Stabilizer_CS>()) remove_component(*stabilizer);
    if (auto* body = o.get<RigidBody>()) body->angular_drag = 0.05f;
    const auto meshes = o.get_all<MeshCollider>();
    // The sphere is given up only when a mesh collider can replace it, so a wheel without one
    // keeps its sphere.
    if (!meshes.empty()) {
        // The loose wheel rolls on its true shape.
        if (auto* sphere = o.get<SphereCollider>()) world().destroy_now(*sphere);
        for (MeshCollider* m : meshes) m->set_enabled(true);
    }
    o.set_layer(0);
    o.detach_to_root(true);
    world().destroy(o, kLoosePartLifetime);
}

void Damage_Control_CS::TrackCollider_Broken() {
    if (!isLiving) return;
    isLiving = false;
    // Physics track pieces and track colliders answer the same message, so either kind can bring
    // down its side.
    world().broadcast(Track_Linkage_Top(), msg::TrackBroken_Linkage, Direction);
    if (GameObject* linked = Linked_Transform.get()) world().send(*linked, msg::Start_Breaking);
    // The collider's own handler of the broadcast has usually removed it already.
    if (!object().destroyed()) world().destroy_now(object());
}

GameObject& Damage_Control_CS::Track_Linkage_Top() const {
    // Vehicles kept under one scenario object share its root; the broken track is this vehicle's
    // alone, so the news goes down from its own top object and stops there.
    if (auto* id = object().get_in_parent<Tank_ID_Control_CS>()) return id->object();
    return object().root();
}

TG_COMPONENT(Damage_Control_CS, "Damage_Control_CS") {
    using D = Damage_Control_CS;
    t.field("Type", &D::Type);
    t.field("Mass", &D::Mass);
    t.field("Direction", &D::Direction);
    t.field("Durability", &D::Durability);
    t.field("Sub_Durability", &D::Sub_Durability);
    t.field("Trouble_Time", &D::Trouble_Time);
    t.field("Coming_Off", &D::Coming_Off);
    t.field("Damage_Effect_Object", &D::Damage_Effect_Object);
    t.field("Trouble_Effect_Object", &D::Trouble_Effect_Object);
    t.field("Turret_Number", &D::Turret_Number);
    t.field("Linked_Transform", &D::Linked_Transform);
    t.private_state("isLiving", &D::is_living);
    t.private_state("isChildTurret", &D::is_child_turret);
    // Registered as a handler so that an armour collider can break its parent by message; Breaker
    // is not in the table and needs a direct call.
    t.handler<&D::Penetration>(msg::Penetration);
    t.handler<&D::Turret_Broken>(msg::Turret_Broken);
    t.handler<&D::Reduce_Turret_Number>(msg::Reduce_Turret_Number);
    t.handler<&D::Set_ChildTurret>(msg::Set_ChildTurret);
    t.handler<&D::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
    t.handler<&D::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
    t.handler<&D::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
}

}  // namespace tg

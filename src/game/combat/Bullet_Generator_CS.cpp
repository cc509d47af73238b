/*
 * Turns a fire message into a flying shell. Fire_Linkage checks the barrel and the current shell
 * type, then Make_Shell assembles the object from either the AP or the HE group of settings: mesh,
 * rigid body, fitted box, optional trail and flight behaviour, with the launch velocity set last.
 * The shell type that steers this comes from the key toggle or from the AI driver's own field. The
 * attack multiplier is looked up at the start and copied into each shell. The table at the end
 * ties field names and messages to the members.
 */
#include "game/combat/Bullet_Generator_CS.h"

#include "game/combat/Bullet_Control_CS.h"
#include "game/combat/gun_messages.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/core/Vehicle_Settings.h"
#include "game/vehicle/hull/Drive_Orders.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"
#include "platform/render/trail_renderer.h"
#include "platform/world/world.h"

namespace tg {

namespace {

// A shell without a mesh of its own: a short round nosed cylinder of a 76 mm calibre along the bore,
// shared by every generator.
const MeshPtr& default_shell_mesh() {
    // Built on the first call and kept from then on, so the returned reference stays valid. The
    // calibre comes out only after the shell's scale: 0.05 times the default Bullet_Scale of 0.762
    // gives a radius of about 0.038, or 76 mm across.
    static const MeshPtr mesh = [] {
        MeshPtr m = make_cylinder(0.05f, 0.3f, Axis::Z, 10);
        m->name = "Shell";
        return m;
    }();
    return mesh;
}

const MaterialPtr& default_shell_material() {
    static const MaterialPtr material = [] {
        auto m = std::make_shared<Material>(Color{0.75f, 0.6f, 0.25f, 1});
        m->name = "Shell_Brass";
        return m;
    }();
    return material;
}

}  // namespace

void Bullet_Generator_CS::on_start() {
    thisTransform = &object();
    // The nearest Vehicle_Event wins and the tank's identity is only the fallback; with neither,
    // the multiplier stays 1. It is read at the start only, so later changes to those components
    // do not reach the shells.
    if (auto* events = object().get_in_parent<Vehicle_Event>())
        attackMultiplier = events->Attack_Multiplier;
    else if (auto* id = object().get_in_parent<Tank_ID_Control_CS>())
        attackMultiplier = id->Attack_Multiplier;
}

void Bullet_Generator_CS::on_update() {
    if (!isCurrent) return;
    if (world().subsystem<Input>().get_key_down(Key::V)) Bullet_Type = Bullet_Type == 1 ? 0 : 1;
}

// Compares against what Set_Tank_ID and Set_Input_Type stored, so both must arrive before this
// message. A matching AI vehicle is not made current, which keeps the "v" key from overriding the
// type its driver chose.
void Bullet_Generator_CS::Receive_Current_ID(int id) {
    if (id != myID)
        isCurrent = false;
    else if (inputType != input_type::kAI)
        isCurrent = true;
}

void Bullet_Generator_CS::Get_AI(Ref<Drive_Orders> ai) {
    // The driver lives in a module above this one: its shell type is read by its declared field.
    const Drive_Orders* driver = ai.get();
    if (!driver) return;
    // The field is found by its text name, and the kind check guards the cast to int. If the
    // driver has no such field, or it is not an int, Bullet_Type keeps its value.
    const FieldInfo* f = driver->type().field("Bullet_Type");
    if (f && f->kind == FieldKind::Int)
        Bullet_Type = *static_cast<const int*>(f->address(driver->type().self(*driver)));
}

// Bullet_Force and Bullet_Force_HE are speeds, not forces: Make_Shell uses them as the launch
// velocity without dividing by the mass, so they can be returned as they stand.
float Bullet_Generator_CS::current_speed() const {
    if (Bullet_Type == 0) return Bullet_Force;
    if (Bullet_Type == 1) return Bullet_Force_HE;
    return 0;
}

void Bullet_Generator_CS::Fire_Linkage(int direction) {
    // A barrel of type 0 answers every direction, others only their own: type 1 fires on direction
    // 1 and ignores 2.
    if (barrelType != 0 && barrelType != direction) return;
    if (Bullet_Type == 1)
        Set_HE();
    else if (Bullet_Type == 0)
        Set_AP();
}

// `he` must agree with Bullet_Type, because the flag selects the settings while the shell's Type
// is copied from Bullet_Type. Fire_Linkage keeps the two in step.
GameObject& Bullet_Generator_CS::Make_Shell(bool he) {
    World& w = world();
    GameObject& gen = object();
    const Vec3 position = gen.position();
    const Quat rotation = gen.rotation();
    // The muzzle effect is placed under the generator and so follows the barrel; the shell is
    // created without a parent and flies free of the vehicle.
    if (const Ref<GameObject>& muzzle = he ? MuzzleFire_Object_HE : MuzzleFire_Object)
        w.instantiate(*muzzle, position, rotation, &gen);

    GameObject& shell = w.create_object(he ? "Bullet_HE" : "Bullet_AP");
    shell.set_position_and_rotation(position + gen.forward() * Offset, rotation);
    shell.set_local_scale(he ? Bullet_Scale_HE : Bullet_Scale);

    // Resolved once, because the visible mesh and the box fitted below must come from the same
    // one.
    const MeshPtr& mesh =
        (he ? Bullet_Mesh_HE : Bullet_Mesh) ? (he ? Bullet_Mesh_HE : Bullet_Mesh) : default_shell_mesh();
    const MaterialPtr& material = he ? Bullet_Material_HE : Bullet_Material;
    shell.add<MeshFilter>().mesh = mesh;
    shell.add<MeshRenderer>().materials = {material ? material : default_shell_material()};

    auto& body = shell.add<RigidBody>();
    body.mass = he ? Bullet_Mass_HE : Bullet_Mass;
    body.drag = he ? Bullet_Drag_HE : Bullet_Drag;

    auto& box = shell.add<BoxCollider>();
    box.fit_to_mesh(*mesh);
    // Must follow the fit, which sets the size being scaled: a box fitted 0.3 long with a z factor
    // of 2 becomes 0.6.
    box.size = scale(box.size, he ? BoxCollider_Scale_HE : BoxCollider_Scale);
    if (!he) box.material = Bullet_PhysicMat;

    if (he ? Trail_Flag_HE : Trail_Flag) {
        auto& trail = shell.add<TrailRenderer>();
        trail.start_width = he ? Trail_Start_Width_HE : Trail_Start_Width;
        trail.end_width = he ? Trail_End_Width_HE : Trail_End_Width;
        trail.time = he ? Trail_Time_HE : Trail_Time;
        const MaterialPtr& tm = he ? Trail_Material_HE : Trail_Material;
        if (tm) trail.materials = {tm};
    }

    auto& control = shell.add<Bullet_Control_CS>();
    // Relies on Bullet_Type and the kAP and kHE constants using the same numbers, 0 and 1.
    control.Type = Bullet_Type;
    control.Attack_Multiplier = attackMultiplier;
    control.Debug_Flag = Debug_Flag;
    // Fields of the other type keep their defaults, so an AP shell has an explosion force and
    // radius of 0.
    if (he) {
        control.Delete_Time = Delete_Time_HE;
        control.Explosion_Force = Explosion_Force;
        control.Explosion_Radius = Explosion_Radius;
        control.Explosion_Object = Explosion_Object;
    } else {
        control.Delete_Time = Delete_Time;
        control.Impact_Object = Impact_Object;
        control.Ricochet_Object = Ricochet_Object;
    }

    // Set outright: the firing vehicle's own motion is not added.
    body.set_velocity(shell.forward() * (he ? Bullet_Force_HE : Bullet_Force));
    // Each shot overwrites this, so after two shots only the second shell can be asked for.
    lastShell = &shell;
    return shell;
}

void Bullet_Generator_CS::Set_AP() { Make_Shell(false); }

void Bullet_Generator_CS::Set_HE() { Make_Shell(true); }

TG_COMPONENT(Bullet_Generator_CS, "Bullet_Generator_CS") {
    using B = Bullet_Generator_CS;
    t.field("Bullet_Mesh", &B::Bullet_Mesh);
    t.field("Bullet_Material", &B::Bullet_Material);
    t.field("Bullet_Mass", &B::Bullet_Mass);
    t.field("Bullet_Drag", &B::Bullet_Drag);
    t.field("Bullet_PhysicMat", &B::Bullet_PhysicMat);
    t.field("Bullet_Scale", &B::Bullet_Scale);
    t.field("Bullet_Force", &B::Bullet_Force);
    t.field("BoxCollider_Scale", &B::BoxCollider_Scale);
    t.field("Delete_Time", &B::Delete_Time);
    t.field("MuzzleFire_Object", &B::MuzzleFire_Object);
    t.field("Impact_Object", &B::Impact_Object);
    t.field("Ricochet_Object", &B::Ricochet_Object);
    t.field("Trail_Flag", &B::Trail_Flag);
    t.field("Trail_Material", &B::Trail_Material);
    t.field("Trail_Start_Width", &B::Trail_Start_Width);
    t.field("Trail_End_Width", &B::Trail_End_Width);
    t.field("Trail_Time", &B::Trail_Time);
    t.field("Bullet_Mesh_HE", &B::Bullet_Mesh_HE);
    t.field("Bullet_Material_HE", &B::Bullet_Material_HE);
    t.field("Bullet_Mass_HE", &B::Bullet_Mass_HE);
    t.field("Bullet_Drag_HE", &B::Bullet_Drag_HE);
    t.field("Bullet_Scale_HE", &B::Bullet_Scale_HE);
    t.field("Bullet_Force_HE", &B::Bullet_Force_HE);
    t.field("BoxCollider_Scale_HE", &B::BoxCollider_Scale_HE);
    t.field("Delete_Time_HE", &B::Delete_Time_HE);
    t.field("MuzzleFire_Object_HE", &B::MuzzleFire_Object_HE);
    t.field("Explosion_Force", &B::Explosion_Force);
    t.field("Explosion_Radius", &B::Explosion_Radius);
    t.field("Explosion_Object", &B::Explosion_Object);
    t.field("Trail_Flag_HE", &B::Trail_Flag_HE);
    t.field("Trail_Material_HE", &B::Trail_Material_HE);
    t.field("Trail_Start_Width_HE", &B::Trail_Start_Width_HE);
    t.field("Trail_End_Width_HE", &B::Trail_End_Width_HE);
    t.field("Trail_Time_HE", &B::Trail_Time_HE);
    t.field("Offset", &B::Offset);
    t.field("Debug_Flag", &B::Debug_Flag);
    t.field("Bullet_Type", &B::Bullet_Type);
    // These are bound to const getters, so the table exposes the values without a way to set them.
    t.private_state("barrelType", &B::barrel_type);
    t.private_state("attackMultiplier", &B::attack_multiplier);
    t.private_state("isCurrent", &B::is_current);
    t.handler<&B::Fire_Linkage>(msg::Fire_Linkage);
    t.handler<&B::Set_Barrel_Type>(msg::Set_Barrel_Type);
    t.handler<&B::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&B::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&B::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&B::Get_AI>(msg::Get_AI);
}

}  // namespace tg

#include "game/vehicle/build/running_gear_builder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/combat/Damage_Control_CS.h"
#include "game/combat/Wreck_Smoke_CS.h"
#include "game/vehicle/build/track_lod_builder.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/track/Create_Records.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Stabilizer_CS.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/Static_Track_Setting_CS.h"
#include "game/vehicle/track/Static_Wheel_CS.h"
#include "game/vehicle/track/Steer_Wheel_CS.h"
#include "game/vehicle/track/Track_Deform_CS.h"
#include "game/vehicle/track/Track_Dust_CS.h"
#include "game/vehicle/track/Track_Scroll_CS.h"
#include "game/vehicle/track/Wall_Builder_CS.h"
#include "game/vehicle/track/Wheel_Resize_CS.h"
#include "game/vehicle/track/running_gear_util.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/math/quat.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_gen.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/primitives.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;
// Clearance between a wheel and the belt pieces wrapped round it, so that the generated belt starts
// without overlaps.
constexpr float kBeltGap = 0.005f;
// How much shorter than the loop round the wheels the joined belt is.
constexpr float kBeltPretension = 0.04f;
// How far, in degrees, two links may bend towards the wheels and away from them.
constexpr float kBeltInwardBend = 60;
constexpr float kBeltBackBend = 10;

const char* side_suffix(int side) { return side == 0 ? "_L" : "_R"; }
// The running gear frame's Y axis points to the vehicle's left.
float side_sign(int side) { return side == 0 ? 1.0f : -1.0f; }

// What one generation run shares: the generated meshes and materials, so that equal wheels share one.
struct Kit {
    World& world;
    MaterialPtr steel = std::make_shared<Material>(Color{0.32f, 0.34f, 0.30f, 1});
    // Generated wheels and links shade their tyres, rims, hubs and grousers from the part palette.
    MaterialPtr rubber = std::make_shared<Material>(Color{0.34f, 0.36f, 0.30f, 1});
    MaterialPtr links = std::make_shared<Material>(Color{0.24f, 0.22f, 0.2f, 1});
    bool ok = true;

    explicit Kit(World& w) : world(w) {
        steel->name = "Running_Gear_Steel";
        rubber->name = "Running_Gear_Tyre";
        links->name = "Running_Gear_Links";
        // Loaded as an asset, so that a written template can name it.
        std::string error;
        auto palette = std::static_pointer_cast<Texture>(
            w.subsystem<Assets>().load_asset(Texture::asset_type(), "builtin:part_palette", error));
        if (!palette) palette = make_part_palette();
        rubber->set_main_texture(palette);
        links->set_main_texture(palette);
    }
    void error(const std::string& text) {
        world.log().error(text);
        ok = false;
    }
};

bool finite_positive(float v) { return std::isfinite(v) && v > 0; }

GameObject& make_object(World& world, const std::string& name, GameObject& parent, Vec3 position,
                        Quat rotation = Quat::identity()) {
    GameObject& o = world.create_object(name, &parent);
    o.set_local_position(position);
    o.set_local_rotation(rotation);
    return o;
}

// A copy of `mesh` moved by `offset`, for parts whose origin is their joint and not their middle.
MeshPtr shifted(const MeshPtr& mesh, Vec3 offset) {
    auto m = std::make_shared<Mesh>(*mesh);
    for (Vec3& v : m->vertices) v += offset;
    m->recalculate_bounds();
    return m;
}

void add_visual(GameObject& o, const MeshPtr& mesh, const MaterialPtr& material, const MaterialPtr& fallback,
                bool renderer = true) {
    o.add<MeshFilter>().mesh = mesh;
    if (!renderer) return;
    auto& r = o.add<MeshRenderer>();
    r.materials = {material ? material : fallback};
}

MeshPtr wheel_mesh(const MeshPtr& given, float radius) {
    if (given) return given;
    WheelShape shape;
    shape.radius = radius;
    shape.width = std::max(0.12f, radius * 0.55f);
    // Small return rollers get fewer bolts and faces.
    shape.bolts = radius < 0.2f ? 5 : 8;
    shape.segments = radius < 0.2f ? 14 : 22;
    return make_road_wheel(shape);
}

// A road vehicle's wheel: a deep tyre round a steel rim with a small hub and five wheel nuts.
MeshPtr tyre_mesh(const MeshPtr& given, float radius) {
    if (given) return given;
    WheelShape shape;
    shape.radius = radius;
    shape.width = std::max(0.14f, radius * 0.6f);
    shape.tyre_depth = 0.36f;
    shape.hub_radius = 0.2f;
    shape.bolts = 5;
    shape.segments = 26;
    return make_road_wheel(shape);
}

MeshPtr sprocket_mesh(const MeshPtr& given, float radius) {
    if (given) return given;
    SprocketShape shape;
    shape.radius = radius;
    shape.width = std::max(0.14f, radius * 0.7f);
    shape.teeth = std::clamp(int(std::lround(radius * 34)), 9, 24);
    return make_sprocket(shape);
}

// Mesh colliders that the damage model enables when the wheel comes off; off until then.
void add_loose_wheel_colliders(GameObject& wheel, const MeshPtr& a, const MeshPtr& b) {
    for (const MeshPtr& m : {a, b}) {
        if (!m) continue;
        auto& c = wheel.add<MeshCollider>();
        c.mesh = m;
        c.convex = true;
        c.set_enabled(false);
    }
}

Quat wheel_rotation(int side) { return side == 0 ? Quat::identity() : euler(0, 0, 180); }

struct WheelSpec {
    std::string name;
    Vec3 position;  // in the record's frame
    float radius = 0.3f;
    float collider_offset = 0;
    float mass = 30;
    PhysicsMaterial collider_material;
    MeshPtr mesh;
    MaterialPtr material;
    MeshPtr collider_mesh, collider_mesh_sub;
    bool drive = true;
    bool resize = false;
    float scale_down = 0.5f;
    float return_speed = 0.05f;
    float durability = 55000;
    bool visible = true;
};

// The wheel settings every wheel record shares, read by name: the records spell some of them
// differently (Collider_Material or Wheel_Collider_Material), and some have no resize settings.
template <class R>
WheelSpec wheel_spec_from(const R& r, std::string name, Vec3 position, MeshPtr mesh) {
    WheelSpec w;
    w.name = std::move(name);
    w.position = position;
    w.radius = r.Wheel_Radius;
    w.mass = r.Wheel_Mass;
    w.mesh = std::move(mesh);
    w.material = r.Wheel_Material;
    w.drive = r.Drive_Wheel;
    w.durability = r.Wheel_Durability;
    if constexpr (requires { r.Collider_Material; }) w.collider_material = r.Collider_Material;
    if constexpr (requires { r.Wheel_Collider_Material; }) w.collider_material = r.Wheel_Collider_Material;
    if constexpr (requires { r.Collider_Mesh; }) w.collider_mesh = r.Collider_Mesh;
    if constexpr (requires { r.Wheel_Collider_Mesh; }) w.collider_mesh = r.Wheel_Collider_Mesh;
    if constexpr (requires { r.Collider_Mesh_Sub; }) w.collider_mesh_sub = r.Collider_Mesh_Sub;
    if constexpr (requires { r.Wheel_Resize; }) {
        w.resize = r.Wheel_Resize;
        w.scale_down = r.ScaleDown_Size;
        w.return_speed = r.Return_Speed;
    }
    return w;
}

// A physical wheel: rigid body, sphere collider, hinge about its axle to `carrier`, drive, stabiliser,
// damage part, and optionally the grow-to-size component.
GameObject& make_physical_wheel(Kit& kit, GameObject& parent, int side, const WheelSpec& w, RigidBody* carrier) {
    GameObject& o = make_object(kit.world, w.name, parent, w.position, wheel_rotation(side));
    o.set_layer(layer::kWheel);
    add_visual(o, wheel_mesh(w.mesh, w.radius), w.material, kit.rubber, w.visible);
    auto& body = o.add<RigidBody>();
    body.mass = w.mass;
    auto& sphere = o.add<SphereCollider>();
    sphere.radius = w.radius + w.collider_offset;
    sphere.material = w.collider_material;
    add_loose_wheel_colliders(o, w.collider_mesh, w.collider_mesh_sub);
    auto& hinge = o.add<HingeJoint>();
    hinge.connected_body = carrier;
    hinge.axis = Vec3{0, 1, 0};
    auto& drive = o.add<Drive_Wheel_CS>();
    drive.Drive_Flag = w.drive;
    // The wheel meets the ground with its collider, which may stand for a belt round it: the spin
    // rate that gives Max_Speed over the ground is taken at that radius.
    drive.Radius = sphere.radius;
    o.add<Stabilizer_CS>();
    auto& damage = o.add<Damage_Control_CS>();
    damage.Type = Damage_Control_CS::kPhysicsWheel;
    damage.Durability = w.durability;
    damage.Direction = side;
    if (w.resize) {
        auto& resize = o.add<Wheel_Resize_CS>();
        resize.ScaleDown_Size = w.scale_down;
        resize.Return_Speed = w.return_speed;
    }
    return o;
}

GameObject& make_static_wheel(Kit& kit, GameObject& parent, int side, const WheelSpec& w, float radius_offset) {
    GameObject& o = make_object(kit.world, w.name, parent, w.position, wheel_rotation(side));
    o.set_layer(layer::kNoCollision);
    add_visual(o, wheel_mesh(w.mesh, w.radius), w.material, kit.rubber, true);
    o.add<Static_Wheel_CS>().Radius_Offset = radius_offset;
    return o;
}

// A sprung arm on a hinge about the running gear frame's Y axis (the vehicle's sideways axis).
GameObject& make_arm(Kit& kit, GameObject& parent, const std::string& name, Vec3 pivot, float angle_deg, float length,
                     float mass, RigidBody* carrier, const JointSpring& spring, float low, float high,
                     const MeshPtr& mesh, const MaterialPtr& material, float reinforce_radius = 0) {
    GameObject& arm = make_object(kit.world, name, parent, pivot, euler(0, -angle_deg, 0));
    arm.set_layer(layer::kNoCollision);
    const MeshPtr m =
        mesh ? mesh : shifted(make_box(Vec3{std::max(length, 0.05f), 0.08f, 0.1f}), Vec3{-length / 2, 0, 0});
    add_visual(arm, m, material, kit.steel);
    arm.add<RigidBody>().mass = mass;
    // The solver softens a joint spring that is stiff for the inertia of the bodies it joins (its
    // angular frequency times the step must stay small). A light arm therefore gets an invisible
    // sphere on the layer that touches nothing, large enough that its inertia carries the spring.
    const float dt = kit.world.time().fixed_delta();
    const float needed = spring.spring * 16 * dt * dt * 1.2f;
    const float radius = std::max(reinforce_radius, std::sqrt(std::max(needed, 0.0f) / (0.4f * std::max(mass, 1e-3f))));
    if (radius > 0 && std::isfinite(radius)) arm.add<SphereCollider>().radius = radius;
    auto& hinge = arm.add<HingeJoint>();
    hinge.connected_body = carrier;
    hinge.axis = Vec3{0, 1, 0};
    hinge.use_spring = true;
    hinge.spring = spring;
    hinge.use_limits = true;
    hinge.limits.min = low;
    hinge.limits.max = high;
    return arm;
}

RigidBody* carrier_body(Kit& kit, GameObject& record_object, const char* record) {
    GameObject* parent = record_object.parent();
    RigidBody* body = parent ? parent->get_in_parent<RigidBody>() : nullptr;
    if (!body)
        kit.error(std::string(record) + " on '" + record_object.path() + "' finds no rigid body above it (the hull).");
    return body;
}

void align_frame(GameObject& o) {
    const Vec3 e = o.local_euler_angles();
    o.set_local_euler_angles(Vec3{e.x, e.y, 90});
}

// The sprocket record's Radius_Offset below the same hull: the belt thickness the author gave it,
// which road wheels fitted to a static or scrolling belt take as well.
float fitted_offset(GameObject& record_object) {
    GameObject* hull = record_object.parent();
    if (!hull) return 0;
    if (auto* s = hull->get_in_children<Create_SprocketWheel_CS>(true)) return s->Radius_Offset;
    return 0;
}

void clear_generated(World& world, GameObject& o) {
    for (int i = o.child_count() - 1; i >= 0; --i) world.destroy_now(*o.child(i));
}

void build_road_wheels(Kit& kit, Create_RoadWheel_CS& r) {
    GameObject& o = r.object();
    RigidBody* hull = carrier_body(kit, o, "Create_RoadWheel_CS");
    if (!hull) return;
    if (r.Num < 0 || r.Num > 64 || !finite_positive(r.Wheel_Radius)) {
        kit.error("Create_RoadWheel_CS on '" + o.path() + "': Num must be 0 to 64 and Wheel_Radius positive.");
        return;
    }
    const float offset = r.Fit_ST_Flag ? fitted_offset(o) : 0.0f;
    const MeshPtr wheel = wheel_mesh(r.Wheel_Mesh, r.Wheel_Radius);
    const float theta = r.Sus_Angle * kDeg;
    for (int side = 0; side < 2; ++side) {
        const float s = side_sign(side);
        for (int i = 0; i < r.Num; ++i) {
            const std::string n = side_suffix(side) + ("_" + std::to_string(i + 1));
            const Vec3 pivot{r.Sus_Anchor, s * r.Sus_Distance / 2, -i * r.Spacing};
            GameObject& arm = make_arm(kit, o, "Suspension" + n, pivot, r.Sus_Angle, r.Sus_Length, r.Sus_Mass, hull,
                                       JointSpring{r.Sus_Spring, r.Sus_Damper, r.Sus_Target}, -r.Sus_Backward_Limit,
                                       r.Sus_Forward_Limit, side == 0 ? r.Sus_L_Mesh : r.Sus_R_Mesh,
                                       side == 0 ? r.Sus_L_Material : r.Sus_R_Material, r.Reinforce_Radius);
            WheelSpec w = wheel_spec_from(r, "RoadWheel" + n,
                                          Vec3{pivot.x - r.Sus_Length * std::cos(theta), s * r.Wheel_Distance / 2,
                                               pivot.z - r.Sus_Length * std::sin(theta)},
                                          wheel);
            w.collider_offset = offset;
            make_physical_wheel(kit, o, side, w, arm.get<RigidBody>());
        }
    }
}

void build_type89(Kit& kit, Create_RoadWheel_Type89_CS& r) {
    GameObject& o = r.object();
    RigidBody* hull = carrier_body(kit, o, "Create_RoadWheel_Type89_CS");
    if (!hull) return;
    if (r.ParentArm_Num < 0 || r.ChildArm_Num < 0 || r.Wheel_Num < 0 ||
        r.ParentArm_Num * r.ChildArm_Num * r.Wheel_Num > 64 || !finite_positive(r.Wheel_Radius)) {
        kit.error("Create_RoadWheel_Type89_CS on '" + o.path() +
                  "': at most 64 wheels per side and a positive Wheel_Radius.");
        return;
    }
    const float offset = r.Fit_ST_Flag ? fitted_offset(o) : 0.0f;
    const MeshPtr wheel = wheel_mesh(r.Wheel_Mesh, r.Wheel_Radius);
    const JointSpring spring{r.Spring, r.Spring / 50, 0};
    for (int side = 0; side < 2; ++side) {
        const float s = side_sign(side);
        int number = 0;
        for (int p = 0; p < r.ParentArm_Num; ++p) {
            const std::string pn = side_suffix(side) + ("_" + std::to_string(p + 1));
            const Vec3 pp{r.ParentArm_Offset_Y, s * r.Distance / 2, -p * r.ParentArm_Spacing};
            GameObject& parent_arm = make_arm(kit, o, "ParentArm" + pn, pp, 0, 0.05f, r.ParentArm_Mass, hull, spring,
                                              -r.ParentArm_AngleLimit, r.ParentArm_AngleLimit,
                                              side == 0 ? r.ParentArm_L_Mesh : r.ParentArm_R_Mesh,
                                              side == 0 ? r.ParentArm_L_Material : r.ParentArm_R_Material);
            for (int c = 0; c < r.ChildArm_Num; ++c) {
                const Vec3 cp =
                    pp + Vec3{r.ChildArm_Offset_Y, 0, (c - (r.ChildArm_Num - 1) * 0.5f) * r.ChildArm_Spacing};
                GameObject& child_arm =
                    make_arm(kit, o, "ChildArm" + pn + "_" + std::to_string(c + 1), cp, 0, 0.05f, r.ChildArm_Mass,
                             parent_arm.get<RigidBody>(), spring, -r.ChildArm_AngleLimit, r.ChildArm_AngleLimit,
                             side == 0 ? r.ChildArm_L_Mesh : r.ChildArm_R_Mesh,
                             side == 0 ? r.ChildArm_L_Material : r.ChildArm_R_Material);
                for (int k = 0; k < r.Wheel_Num; ++k) {
                    WheelSpec w = wheel_spec_from(
                        r, "RoadWheel" + std::string(side_suffix(side)) + "_" + std::to_string(++number),
                        cp + Vec3{r.Wheel_Offset_Y, 0, (k - (r.Wheel_Num - 1) * 0.5f) * r.Wheel_Spacing}, wheel);
                    w.collider_offset = offset;
                    make_physical_wheel(kit, o, side, w, child_arm.get<RigidBody>());
                }
            }
        }
    }
}

void build_end_wheels(Kit& kit, End_Wheel_Record& r, const char* base_name) {
    GameObject& o = r.object();
    RigidBody* hull = carrier_body(kit, o, base_name);
    if (!hull) return;
    if (!finite_positive(r.Wheel_Radius)) {
        kit.error(std::string(base_name) + " record on '" + o.path() + "': Wheel_Radius must be positive.");
        return;
    }
    const MeshPtr wheel = std::string_view(base_name) == "SprocketWheel" ? sprocket_mesh(r.Wheel_Mesh, r.Wheel_Radius)
                                                                         : wheel_mesh(r.Wheel_Mesh, r.Wheel_Radius);
    for (int side = 0; side < 2; ++side) {
        const float s = side_sign(side);
        Vec3 centre{0, s * r.Wheel_Distance / 2, 0};
        if (r.Arm_Flag) {
            // A fixed arm that carries the wheel away from the record's origin.
            const float a = r.Arm_Angle * kDeg;
            const Vec3 pivot{0, s * r.Arm_Distance / 2, 0};
            centre.x = r.Arm_Length * std::sin(a);
            centre.z = r.Arm_Length * std::cos(a);
            GameObject& arm = make_object(kit.world, std::string(base_name) + "Arm" + side_suffix(side), o, pivot,
                                          euler(0, std::atan2(centre.x, centre.z) / kDeg - 90, 0));
            arm.set_layer(layer::kNoCollision);
            const MeshPtr& mesh = side == 0 ? r.Arm_L_Mesh : r.Arm_R_Mesh;
            add_visual(arm,
                       mesh ? mesh
                            : shifted(make_box(Vec3{std::max(r.Arm_Length, 0.05f), 0.08f, 0.1f}),
                                      Vec3{-r.Arm_Length / 2, 0, 0}),
                       side == 0 ? r.Arm_L_Material : r.Arm_R_Material, kit.steel);
        }
        WheelSpec w = wheel_spec_from(r, std::string(base_name) + side_suffix(side), centre, wheel);
        w.collider_offset = r.Radius_Offset;
        w.visible = !r.Invisible_Physics_Wheel;
        if (r.Static_Flag)
            make_static_wheel(kit, o, side, w, r.Radius_Offset);
        else
            make_physical_wheel(kit, o, side, w, hull);
    }
}

void build_support_wheels(Kit& kit, Create_SupportWheel_CS& r) {
    GameObject& o = r.object();
    RigidBody* hull = carrier_body(kit, o, "Create_SupportWheel_CS");
    if (!hull) return;
    if (r.Num < 0 || r.Num > 64 || !finite_positive(r.Wheel_Radius)) {
        kit.error("Create_SupportWheel_CS on '" + o.path() + "': Num must be 0 to 64 and Wheel_Radius positive.");
        return;
    }
    const MeshPtr wheel = wheel_mesh(r.Wheel_Mesh, r.Wheel_Radius);
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < r.Num; ++i) {
            WheelSpec w =
                wheel_spec_from(r, "SupportWheel" + std::string(side_suffix(side)) + "_" + std::to_string(i + 1),
                                Vec3{0, side_sign(side) * r.Wheel_Distance / 2, -i * r.Spacing}, wheel);
            w.collider_offset = r.Radius_Offset;
            if (r.Static_Flag)
                make_static_wheel(kit, o, side, w, r.Radius_Offset);
            else
                make_physical_wheel(kit, o, side, w, hull);
        }
    }
}

// The radius of an invisible sphere whose inertia lets a body of `mass` carry an angular spring of
// `spring` without the solver softening it (see make_arm), at the default step or the scene's, whichever
// is coarser, since the building tools may run before the scene sets its step.
float inertia_radius(const Kit& kit, float spring, float mass) {
    const float dt = std::max(kit.world.time().fixed_delta(), 0.02f);
    const float needed = std::max(spring, 0.0f) * 16 * dt * dt * 1.2f;
    const float r = std::sqrt(needed / (0.4f * std::max(mass, 1e-3f)));
    return std::isfinite(r) ? r : 0.0f;
}

// The hull's centre of mass in its own frame, as the physics works it out: its box colliders'
// centres weighted by their volumes.
Vec3 hull_centre_of_mass(const GameObject& hull) {
    Vec3 sum{};
    float volume = 0;
    for (const BoxCollider* box : hull.get_all<BoxCollider>()) {
        if (box->is_trigger) continue;
        const float v = box->size.x * box->size.y * box->size.z;
        sum += box->center * v;
        volume += v;
    }
    return volume > 0 ? sum * (1 / volume) : Vec3{};
}

// The share of the hull's weight that rests on the axle of `r`: by the lever rule between the first
// and last axle under the same hull, evenly when they stand at one place.
float axle_load(const Create_SteeredWheel_CS& r, const GameObject& hull, float hull_mass) {
    std::vector<float> zs;
    for (const auto* other : hull.get_all_in_children<Create_SteeredWheel_CS>(true))
        if (other->object().parent() == &hull) zs.push_back(other->object().local_position().z);
    const float weight = hull_mass * 9.81f;
    if (zs.size() < 2) return weight;
    const auto [lo, hi] = std::minmax_element(zs.begin(), zs.end());
    if (*hi - *lo < 0.1f) return weight / float(zs.size());
    const float z = r.object().local_position().z, c = hull_centre_of_mass(hull).z;
    // Only the end axles carry the hull in this reckoning; one between them carries a plain share.
    if (z > *lo && z < *hi) return weight / float(zs.size());
    const float front = std::clamp((c - *lo) / (*hi - *lo), 0.0f, 1.0f);
    return weight * (z >= *hi ? front : 1 - front);
}

// A steered (or plain) axle in the hull's own frame: a shaft on a sprung vertical slide with roll, a
// hub per side on a vertical hinge whose spring the steering drives, and a wheel on each hub.
void build_steered_wheels(Kit& kit, Create_SteeredWheel_CS& r) {
    GameObject& o = r.object();
    RigidBody* hull = carrier_body(kit, o, "Create_SteeredWheel_CS");
    if (!hull) return;
    if (!finite_positive(r.Wheel_Radius) || !finite_positive(r.Shaft_Mass)) {
        kit.error("Create_SteeredWheel_CS on '" + o.path() + "': Wheel_Radius and Shaft_Mass must be positive.");
        return;
    }
    GameObject& shaft = make_object(kit.world, "Shaft", o, Vec3{});
    shaft.set_layer(layer::kNoCollision);
    add_visual(shaft, r.Shaft_Mesh ? r.Shaft_Mesh : make_cylinder(0.07f, std::max(r.Hub_Distance, 0.1f), Axis::X, 12),
               r.Shaft_Material, kit.steel);
    shaft.add<RigidBody>().mass = r.Shaft_Mass;
    // The axle rolls against the hull on its torsion spring; a light axle would have the solver soften
    // that spring at 50 Hz and let the hull loll over onto the torsion stops.
    shaft.add<SphereCollider>().radius =
        std::max(r.Shaft_Collider_Radius, inertia_radius(kit, r.Sus_Torsion_Spring, r.Shaft_Mass));
    auto& sus = shaft.add<ConfigurableJoint>();
    sus.connected_body = hull;
    sus.anchor = Vec3{0, r.Sus_Anchor_Offset_Y, r.Sus_Anchor_Offset_Z};
    // Joint frame: X vertical (the suspension's travel), Y forward (the axle's roll).
    sus.axis = Vec3{0, 1, 0};
    sus.secondary = Vec3{0, 0, 1};
    sus.x_motion = JointMotion::Limited;
    sus.y_motion = JointMotion::Locked;
    sus.z_motion = JointMotion::Locked;
    sus.linear_limit = r.Sus_Vertical_Range;
    sus.x_drive = JointDrive{r.Sus_Vertical_Spring, r.Sus_Vertical_Damper};
    // The spring is preloaded so that, under its share of the hull's weight, the axle sits a third of
    // the way towards its bump stop, and two thirds of that travel are left for bumps.
    if (r.Sus_Vertical_Spring > 0 && r.Sus_Vertical_Range > 0) {
        const float load = axle_load(r, hull->object(), hull->mass);
        // The solver holds a spring to what the two bodies' reduced mass can carry in one step (at the
        // default step or the scene's, whichever is coarser); the axle settles by that stiffness.
        const float dt = std::max(kit.world.time().fixed_delta(), 0.02f);
        const float reduced = r.Shaft_Mass * hull->mass / std::max(r.Shaft_Mass + hull->mass, 1e-3f);
        const float stiffness = std::min(r.Sus_Vertical_Spring, reduced / (16 * dt * dt));
        // The offset is the hull's place on the slide, measured down from the axle: the hull's weight
        // pulls it below the spring's target.
        sus.target_position = Vec3{load / stiffness - r.Sus_Vertical_Range / 3, 0, 0};
    }
    sus.angular_x_motion = JointMotion::Locked;
    sus.angular_y_motion = JointMotion::Limited;
    sus.angular_y_limit = r.Sus_Torsion_Range;
    sus.angular_y_drive = JointDrive{r.Sus_Torsion_Spring, r.Sus_Torsion_Damper};
    sus.angular_z_motion = JointMotion::Locked;
    const MeshPtr wheel = tyre_mesh(r.Wheel_Mesh, r.Wheel_Radius);
    for (int side = 0; side < 2; ++side) {
        const float s = side_sign(side);
        // The hub's frame is the running gear frame (X up, Y left), so the wheel below it tells its
        // side by its local Y position and turns about its own Y axis like every other wheel.
        GameObject& hub = make_object(kit.world, std::string("SteeringHub") + side_suffix(side), shaft,
                                      Vec3{-s * r.Hub_Distance / 2, r.Hub_Offset_Y, r.Hub_Offset_Z}, euler(0, 0, 90));
        hub.set_layer(layer::kNoCollision);
        RigidBody* wheel_carrier = shaft.get<RigidBody>();
        const MeshPtr& hub_mesh = side == 0 ? r.Hub_Mesh_L : r.Hub_Mesh_R;
        add_visual(hub, hub_mesh ? hub_mesh : make_box(Vec3{0.25f, 0.12f, 0.12f}),
                   side == 0 ? r.Hub_Material_L : r.Hub_Material_R, kit.steel);
        if (r.Steer_Flag) {
            hub.add<RigidBody>().mass = r.Hub_Mass;
            hub.add<SphereCollider>().radius = r.Hub_Collider_Radius;
            auto& king_pin = hub.add<HingeJoint>();
            king_pin.connected_body = shaft.get<RigidBody>();
            king_pin.axis = Vec3{1, 0, 0};
            king_pin.anchor = Vec3{0, s * r.Hub_Anchor_Offset_X, r.Hub_Anchor_Offset_Z};
            king_pin.use_spring = true;
            king_pin.spring = JointSpring{r.Hub_Spring, r.Hub_Spring / 20, 0};
            auto& steer = hub.add<Steer_Wheel_CS>();
            steer.Reverse = r.Reverse_Flag ? -1.0f : 1.0f;
            steer.Max_Angle = r.Max_Angle;
            steer.Rotation_Speed = r.Rotation_Speed;
            wheel_carrier = hub.get<RigidBody>();
        }
        const WheelSpec w = wheel_spec_from(
            r, std::string("SteeredWheel") + side_suffix(side),
            Vec3{r.Wheel_Offset_Y, s * (r.Wheel_Distance - r.Hub_Distance) / 2, r.Wheel_Offset_Z}, wheel);
        make_physical_wheel(kit, hub, side, w, wheel_carrier);
    }
}

void build_swing_balls(Kit& kit, Create_SwingBall_CS& r) {
    GameObject& o = r.object();
    RigidBody* hull = carrier_body(kit, o, "Create_SwingBall_CS");
    if (!hull) return;
    if (r.Num < 0 || r.Num > 64 || r.Layer < 0 || r.Layer > 31 || !finite_positive(r.Mass)) {
        kit.error("Create_SwingBall_CS on '" + o.path() + "': Num 0 to 64, Layer 0 to 31 and a positive Mass.");
        return;
    }
    const MeshPtr ball = make_sphere(r.Radius, 12, 8);
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < r.Num; ++i) {
            GameObject& b =
                make_object(kit.world, "SwingBall" + std::string(side_suffix(side)) + "_" + std::to_string(i + 1), o,
                            Vec3{0, side_sign(side) * r.Distance / 2, -i * r.Spacing});
            b.set_layer(r.Layer);
            add_visual(b, ball, nullptr, kit.steel);
            auto& body = b.add<RigidBody>();
            body.mass = r.Mass;
            body.use_gravity = r.Gravity;
            auto& sphere = b.add<SphereCollider>();
            sphere.radius = r.Radius;
            sphere.material = r.Collider_Material;
            auto& j = b.add<ConfigurableJoint>();
            j.connected_body = hull;
            j.x_motion = j.y_motion = j.z_motion = JointMotion::Limited;
            j.linear_limit = r.Range;
            j.x_drive = j.y_drive = j.z_drive = JointDrive{r.Spring, r.Damper};
            j.angular_x_motion = j.angular_y_motion = j.angular_z_motion = JointMotion::Locked;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The physical belt: a closed loop fitted round the wheels of each side.

struct Circle {
    float x, z, r;
};

float cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of the circles, sampled finely enough that its straight pieces stand for the arcs.
// Points are (x = the frame's X, the height; y = its Z, forward).
std::vector<Vec2> hull_of_circles(const std::vector<Circle>& circles) {
    std::vector<Vec2> pts;
    constexpr int kSamples = 180;
    for (const Circle& c : circles)
        for (int i = 0; i < kSamples; ++i) {
            const float a = 2 * kPi * float(i) / kSamples;
            pts.push_back(Vec2{c.x + c.r * std::cos(a), c.z + c.r * std::sin(a)});
        }
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3) return pts;
    std::vector<Vec2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross2(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross2(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}

struct Loop {
    std::vector<Vec2> points;  // closed polygon, bottom run running forward
    float perimeter = 0;
    Vec2 at(float s) const {
        const size_t n = points.size();
        s = std::fmod(s, perimeter);
        if (s < 0) s += perimeter;
        for (size_t i = 0; i < n; ++i) {
            const Vec2 a = points[i], b = points[(i + 1) % n];
            const float l = length(b - a);
            if (s <= l) return l > 0 ? a + (b - a) * (s / l) : a;
            s -= l;
        }
        return points.front();
    }
};

Loop make_loop(const std::vector<Circle>& circles) {
    Loop loop;
    loop.points = hull_of_circles(circles);
    const size_t n = loop.points.size();
    if (n < 3) return loop;
    // Start at the lowest point and make the loop run forward (+Z) from there along the bottom.
    size_t low = 0;
    for (size_t i = 1; i < n; ++i)
        if (loop.points[i].x < loop.points[low].x) low = i;
    std::rotate(loop.points.begin(), loop.points.begin() + long(low), loop.points.end());
    if (loop.points[1].y < loop.points[0].y) std::reverse(loop.points.begin() + 1, loop.points.end());
    for (size_t i = 0; i < n; ++i) loop.perimeter += length(loop.points[(i + 1) % n] - loop.points[i]);
    return loop;
}

bool is_wheel_name(const std::string& n) {
    for (const char* p : {"RoadWheel", "SprocketWheel", "IdlerWheel", "SupportWheel"})
        if (n.rfind(p, 0) == 0) return true;
    return false;
}

float wheel_outer_radius(const GameObject& w) {
    if (const auto* sphere = w.get<SphereCollider>()) return sphere->radius;
    float r = running_gear::mesh_radius(w);
    if (const auto* s = w.get<Static_Wheel_CS>()) r += s->Radius_Offset;
    return r;
}

// The distance from a wheel's surface to a belt piece's origin: the piece's inner face lies towards
// the wheel along the piece's +Y.
float piece_origin_offset(const Create_TrackBelt_CS& r) {
    return r.Collider_Info.center.y + r.Collider_Info.size.y / 2 + kBeltGap + r.Special_Offset;
}

// Standing still, each side's belt carries its share of the vehicle's weight between the wheels and
// the ground, and its joints take that load as tension where the belt wraps the wheels. A break force
// below it lets the belt fall apart as soon as the vehicle stands on it; nothing else would say why.
void warn_weak_belt(Kit& kit, const Create_TrackBelt_CS& r, int pieces_per_side) {
    GameObject* hull = r.object().parent();
    if (!hull) return;
    // The hull and everything below it: the wheels are generated before the belt.
    float mass = 0;
    hull->visit_subtree(true, [&](const GameObject& g) {
        if (const auto* b = g.get<RigidBody>()) mass += b->mass;
        return true;
    });
    mass += 2 * float(pieces_per_side) * r.Track_Mass;
    const float needed = 0.5f * mass * 9.81f;
    if (r.BreakForce >= needed) return;
    kit.world.log().warning("Create_TrackBelt_CS on '" + r.object().path() + "': BreakForce " +
                            std::to_string(int(r.BreakForce)) + " is below the " + std::to_string(int(needed)) +
                            " N its belt carries with the vehicle standing still; the belt's joints will break.");
}

void build_track_belt(Kit& kit, Create_TrackBelt_CS& r) {
    GameObject& o = r.object();
    GameObject* hull = o.parent();
    if (!hull || !carrier_body(kit, o, "Create_TrackBelt_CS")) return;
    if (!finite_positive(r.Spacing) || !finite_positive(r.Track_Mass) || !is_finite(r.Collider_Info.size)) {
        kit.error("Create_TrackBelt_CS on '" + o.path() + "': Spacing and Track_Mass must be positive.");
        return;
    }
    const float offset = piece_origin_offset(r);
    Loop loops[2];
    for (int side = 0; side < 2; ++side) {
        std::vector<Circle> circles;
        hull->visit_subtree(true, [&](const GameObject& g) {
            if (&g == &o || g.is_child_of(o) || !is_wheel_name(g.name())) return true;
            const Vec3 p = o.inverse_transform_point(g.position());
            if ((side == 0) != (p.y > 0)) return true;
            circles.push_back(Circle{p.x, p.z, wheel_outer_radius(g) + offset});
            return true;
        });
        if (circles.size() < 2) {
            kit.error("Create_TrackBelt_CS on '" + o.path() + "' finds fewer than two wheels on the " +
                      (side == 0 ? "left" : "right") + " side to wrap the belt round.");
            return;
        }
        loops[side] = make_loop(circles);
    }
    const int count = std::max(8, int(std::lround(loops[0].perimeter / r.Spacing)));
    if (count > 400) {
        kit.error("Create_TrackBelt_CS on '" + o.path() + "': the belt would need " + std::to_string(count) +
                  " pieces per side; at most 400 are generated.");
        return;
    }
    warn_weak_belt(kit, r, count);
    if (auto* hull_body = hull->get<RigidBody>()) hull_body->collision_group = hull;
    const Box_Info& box = r.Collider_Info;
    std::vector<GameObject*> pieces[2];
    std::vector<float> angles[2];
    MeshPtr meshes[2];
    for (int side = 0; side < 2; ++side) {
        const MeshPtr& given = side == 0 ? r.Track_L_Mesh : r.Track_R_Mesh;
        // Links without guide horns: a belt has hundreds of links and the horns hide behind the wheels.
        TrackLinkShape link;
        link.size = box.size;
        link.horn_height = 0;
        meshes[side] = given ? given : shifted(make_track_link(link), box.center);
    }
    // The two belts are made piece by piece and joint by joint in turn, left and right alike: the
    // solver works through the joints in the order they were made, and a belt solved wholly before the
    // other pulls differently, steering the vehicle a little to one side as it accelerates.
    for (int k = 1; k <= count; ++k)
        for (int side = 0; side < 2; ++side) {
            const Loop& loop = loops[side];
            const float pitch = loop.perimeter / float(count);
            const Vec2 a = loop.at(pitch * float(k - 1)), b = loop.at(pitch * float(k));
            const Vec2 mid = (a + b) * 0.5f;
            const float angle = std::atan2(b.x - a.x, b.y - a.y) / kDeg;
            angles[side].push_back(angle);
            GameObject& p =
                make_object(kit.world, "TrackBelt" + std::string(side_suffix(side)) + "_" + std::to_string(k), o,
                            Vec3{mid.x, side_sign(side) * r.Distance / 2, mid.y}, euler(0, angle, 270));
            add_visual(p, meshes[side], side == 0 ? r.Track_L_Material : r.Track_R_Material, kit.links);
            auto& body = p.add<RigidBody>();
            body.mass = r.Track_Mass;
            // A link touches the wheels, the ground and other vehicles, never its neighbours or its own
            // hull: those pairs would only cost the broadphase every step.
            body.collision_group = hull;
            // Pieces go round the sprocket at the belt's speed over the wheel's radius.
            body.max_angular_velocity = 60;
            auto& collider = p.add<BoxCollider>();
            collider.center = box.center;
            collider.size = box.size;
            collider.material = r.Collider_Material;
            p.add<Stabilizer_CS>();
            auto& damage = p.add<Damage_Control_CS>();
            damage.Type = Damage_Control_CS::kPhysicsTrack;
            damage.Direction = side;
            damage.Durability = r.Track_Durability;
            if (r.Static_Flag) p.add<Static_Track_Setting_CS>();
            pieces[side].push_back(&p);
        }
    for (int k = 0; k < count; ++k)
        for (int side = 0; side < 2; ++side) {
            // The links are joined a little shorter than the loop they lie on, so that the belt starts
            // taut round the sprocket and idler and grips them instead of piling up behind the tank.
            const float link = loops[side].perimeter / float(count) * (1 - kBeltPretension);
            GameObject& p = *pieces[side][size_t(k)];
            auto& hinge = p.add<HingeJoint>();
            hinge.connected_body = pieces[side][size_t((k + 1) % count)]->get<RigidBody>();
            hinge.anchor = Vec3{0, 0, link / 2};
            hinge.auto_configure_connected_anchor = false;
            hinge.connected_anchor = Vec3{0, 0, -link / 2};
            hinge.axis = Vec3{1, 0, 0};
            hinge.break_force = r.BreakForce;
            // Links bend round the wheels but hardly backwards, as real track pins do: a belt that
            // cannot bend back stays convex, so slack cannot buckle it in between the last road wheel
            // and the idler, where it would jam and ride off. The hinge counts its angle from the pose
            // it was set up in, so the limits are shifted by the bend the pieces were generated with.
            const std::vector<float>& a = angles[side];
            const float bend = running_gear::wrap_delta(a[size_t((k + 1) % count)] - a[size_t(k)]);
            hinge.use_limits = true;
            hinge.limits.min = -kBeltBackBend - bend;
            hinge.limits.max = kBeltInwardBend - bend;
        }
}

// Places the blocks of a wall builder below its own object.
void build_wall(Kit& kit, Wall_Builder_CS& w) {
    GameObject& o = w.object();
    const int nx = std::max(w.X_Number, 0);
    const int ny = (w.Type == 1 || w.Type == 3) ? std::max(w.Y_Number, 0) : 1;
    const int nz = (w.Type == 2 || w.Type == 3) ? std::max(w.Z_Number, 0) : 1;
    if (long(nx) * ny * nz > 4096 || w.Type < 0 || w.Type > 3) {
        kit.error("Wall_Builder_CS on '" + o.path() + "': Type must be 0 to 3 and at most 4096 blocks are built.");
        return;
    }
    GameObject& parent = w.Parent_Transform ? *w.Parent_Transform : o;
    const MeshPtr mesh = w.Block_Mesh ? w.Block_Mesh : make_box(Vec3{1, 1, 1});
    for (int y = 0; y < ny; ++y)
        for (int z = 0; z < nz; ++z)
            for (int x = 0; x < nx; ++x) {
                GameObject& b =
                    make_object(kit.world, "Block", parent, Vec3{x * w.X_Spacing, y * w.Y_Spacing, z * w.Z_Spacing});
                b.set_local_scale(w.Scale);
                add_visual(b, mesh, w.Block_Material, kit.steel);
                if (w.Collider_Mesh) {
                    auto& c = b.add<MeshCollider>();
                    c.mesh = w.Collider_Mesh;
                    c.convex = w.Convex;
                    c.material = w.Collider_Material;
                } else {
                    auto& c = b.add<BoxCollider>();
                    c.fit_to_mesh(*mesh);
                    c.material = w.Collider_Material;
                }
                b.add<Wall_Builder_Finishing_CS>().Set_Mass(w.Block_Mass);
            }
}

// Plates over a tracked hull's collider boxes: the top box gets a sloped glacis and a sloped rear
// deck, the bottom one a sloped lower nose and tail, so that the hull reads front from back; the top
// box carries the driver's hatch beside the glacis and the engine deck's grilles at the rear.
MeshPtr tracked_hull_mesh(const std::vector<BoxCollider*>& boxes) {
    auto top_of = [](const BoxCollider* b) { return b->center.y + b->size.y * 0.5f; };
    const BoxCollider* top =
        *std::max_element(boxes.begin(), boxes.end(), [&](auto* a, auto* b) { return top_of(a) < top_of(b); });
    const BoxCollider* bottom = *std::min_element(boxes.begin(), boxes.end(), [](auto* a, auto* b) {
        return a->center.y - a->size.y * 0.5f < b->center.y - b->size.y * 0.5f;
    });
    std::vector<MeshPtr> parts;
    for (const BoxCollider* box : boxes) {
        HullBlockShape shape;
        shape.center = box->center;
        shape.size = box->size;
        const float h = std::fabs(box->size.y), l = std::fabs(box->size.z);
        if (box == top) {
            shape.front_top = std::min(2.0f * h, 0.25f * l);
            shape.front_top_drop = box == bottom ? 0.5f : 0.9f;
            shape.rear_top = std::min(0.6f * h, 0.1f * l);
            shape.rear_top_drop = 0.4f;
        }
        if (box == bottom) {
            shape.front_bottom = std::min(0.7f * h, 0.15f * l);
            shape.front_bottom_rise = 0.55f;
            shape.rear_bottom = std::min(0.4f * h, 0.08f * l);
            shape.rear_bottom_rise = 0.4f;
        }
        parts.push_back(make_hull_block(shape));
        if (box == top) {
            // The deck between the glacis and the rear slope, where hatches and grilles sit.
            const Vec3 c = box->center, sz{std::fabs(box->size.x), h, l};
            const float deck_front = c.z + l / 2 - shape.front_top, deck_rear = c.z - l / 2 + shape.rear_top;
            const float y = c.y + h / 2, w = sz.x;
            const Vec3 hatch{std::min(0.16f * w, 0.55f), 0.05f, std::min(0.35f, 0.06f * l)};
            parts.push_back(make_box(hatch));
            for (Vec3& v : parts.back()->vertices) v += Vec3{w * 0.3f, y + hatch.y / 2, deck_front - hatch.z * 0.7f};
            for (Vec2& uv : parts.back()->uv) uv = {palette::kLight, 0.5f};
            const Vec3 grille{w * 0.5f, 0.03f, std::min(0.16f, 0.03f * l)};
            for (int i = 0; i < 4; ++i) {
                parts.push_back(make_box(grille));
                for (Vec3& v : parts.back()->vertices)
                    v += Vec3{0, y + grille.y / 2, deck_rear + grille.z * (1.2f + 1.6f * float(i))};
                for (Vec2& uv : parts.back()->uv) uv = {palette::kDark, 0.5f};
            }
        }
    }
    return merge_meshes(parts, "Hull");
}

// A wheeled vehicle's body over its collider boxes. Thin boxes are frame rails and bumpers and stay
// plain; the highest box is the cab (on a car, the glasshouse); a box that reaches both in front of
// and behind the cab is a car's body under it, with a sloped bonnet and boot; one wholly behind the
// cab is a truck's load bed.
MeshPtr wheeled_body_mesh(const std::vector<BoxCollider*>& boxes, bool& car) {
    auto top_of = [](const BoxCollider* b) { return b->center.y + std::fabs(b->size.y) * 0.5f; };
    auto thin = [](const BoxCollider* b) { return std::fabs(b->size.y) < 0.35f; };
    const BoxCollider* cab = nullptr;
    for (const BoxCollider* b : boxes)
        if (!thin(b) && (!cab || top_of(b) > top_of(cab))) cab = b;
    auto front = [](const BoxCollider* b) { return b->center.z + std::fabs(b->size.z) / 2; };
    auto rear = [](const BoxCollider* b) { return b->center.z - std::fabs(b->size.z) / 2; };
    car = false;
    for (const BoxCollider* b : boxes)
        if (b != cab && cab && !thin(b) && front(b) > front(cab) + 0.2f && rear(b) < rear(cab) - 0.2f) car = true;
    std::vector<MeshPtr> parts;
    for (const BoxCollider* b : boxes) {
        const Vec3 size{std::fabs(b->size.x), std::fabs(b->size.y), std::fabs(b->size.z)};
        if (b == cab) {
            CabShape shape;
            shape.center = b->center;
            shape.size = size;
            if (car) {
                // The glasshouse of a saloon: raked screens front and rear, the sides drawn in.
                shape.window_from = 0;
                shape.rake = std::min(0.75f * size.y, 0.3f * size.z);
                shape.rear_rake = std::min(0.5f * size.y, 0.2f * size.z);
                shape.side_inset = 0.08f * size.x;
                shape.grille = false;
            } else {
                shape.rake = std::min(0.12f * size.y, 0.15f * size.z);
                shape.window_from = 0.5f;
            }
            parts.push_back(make_cab(shape));
        } else if (thin(b)) {
            parts.push_back(make_hull_block({.center = b->center, .size = size}));
        } else if (car) {
            HullBlockShape shape{.center = b->center, .size = size};
            shape.front_top = std::min(0.2f * size.z, 1.2f * size.y);
            shape.front_top_drop = 0.35f;
            shape.rear_top = std::min(0.1f * size.z, 0.8f * size.y);
            shape.rear_top_drop = 0.3f;
            shape.front_bottom = std::min(0.05f * size.z, 0.4f * size.y);
            shape.front_bottom_rise = 0.3f;
            shape.rear_bottom = shape.front_bottom;
            shape.rear_bottom_rise = 0.3f;
            parts.push_back(make_hull_block(shape));
        } else {
            parts.push_back(
                make_load_bed({.center = b->center, .size = size, .board_height = std::min(0.35f, 0.5f * size.y)}));
        }
    }
    return merge_meshes(parts, "Body");
}

bool has_steered_axles(const GameObject& hull) {
    return hull.get_in_children<Create_SteeredWheel_CS>(true) != nullptr &&
           hull.get_in_children<Create_RoadWheel_CS>(true) == nullptr &&
           hull.get_in_children<Create_TrackBelt_CS>(true) == nullptr;
}

// The hull's construction data: its mass, and a visible mesh (the given one, or one made over its box
// colliders) so that the hull has a renderer whose visibility the visual running gear follows.
void build_hull(Kit& kit, MainBody_Setting_CS& settings) {
    GameObject& hull = settings.object();
    if (auto* body = hull.get<RigidBody>()) {
        if (finite_positive(settings.Body_Mass))
            body->mass = settings.Body_Mass;
        else
            kit.error("MainBody_Setting_CS on '" + hull.path() + "': Body_Mass must be positive.");
    }
    if (hull.get<MeshFilter>()) return;
    MeshPtr mesh = settings.Body_Mesh;
    const bool wheeled = has_steered_axles(hull);
    bool car = false;
    if (!mesh) {
        const std::vector<BoxCollider*> boxes = hull.get_all<BoxCollider>();
        if (boxes.empty()) return;
        mesh = wheeled ? wheeled_body_mesh(boxes, car) : tracked_hull_mesh(boxes);
        if (mesh->vertices.empty()) return;
    }
    // A saloon in a civilian maroon, a truck and a tank in their greens.
    const Color colour = car       ? Color{0.5f, 0.14f, 0.12f, 1}
                         : wheeled ? Color{0.3f, 0.37f, 0.3f, 1}
                                   : Color{0.36f, 0.4f, 0.3f, 1};
    auto paint = std::make_shared<Material>(colour);
    paint->name = car ? "Car_Paint" : wheeled ? "Body_Paint" : "Hull_Paint";
    // A generated body shades its hatches, grilles and windows through the part palette.
    if (!settings.Body_Mesh) paint->set_main_texture(kit.rubber->main_texture());
    add_visual(hull, mesh, nullptr, paint);
}

template <class T>
std::vector<T*> records_of(GameObject& top) {
    return top.get_all_in_children<T>(true);
}

// The belt of a scrolling track, drawn as a loop round its side's wheels instead of a slab over
// them, so that the wheels show between its runs. Its texture is a run of links whose length along
// the belt matches the scrolling: Scroll_Rate is the texture's offset per degree of the reference
// wheel, which carries the belt round at its outer face (where it meets the ground), so one texture
// unit is 360 / Scroll_Rate degrees of that wheel at that radius.
constexpr float kScrollLinkPitch = 0.16f;

constexpr const char* kScrollBeltMesh = "Scroll_Belt";

// A wheel round which a belt is laid, in the belt's frame: where it is along the belt and the radius
// of the belt's outer face round it.
struct BeltWheel {
    GameObject* wheel = nullptr;
    float along = 0;
    float outer = 0;
};

// The lower run of a scrolling belt follows its road wheels up and down: each road wheel of the side
// is an anchor whose guide box holds the belt round its rim and the run below it, reaching neither
// half way to the next road wheel nor the belt round the sprocket or idler at the ends (the upper run
// lies above the box).
void bend_scroll_belt(GameObject& belt, const std::vector<BeltWheel>& road, const std::vector<BeltWheel>& ends) {
    auto* deform = belt.get<Track_Deform_CS>();
    if (road.empty()) {
        if (deform) belt.world().destroy_now(*deform);
        return;
    }
    if (!deform) deform = &belt.add<Track_Deform_CS>();
    deform->Anchor_Array.clear();
    deform->Width_Array.clear();
    deform->Height_Array.clear();
    for (const BeltWheel& w : road) {
        float half = w.outer;
        for (const BeltWheel& o : road)
            if (&o != &w) half = std::min(half, std::fabs(o.along - w.along) / 2);
        for (const BeltWheel& o : ends) half = std::min(half, std::fabs(o.along - w.along) - o.outer - 0.01f);
        deform->Anchor_Array.push_back(w.wheel);
        deform->Width_Array.push_back(2 * std::max(half, 0.0f));
        deform->Height_Array.push_back(2 * w.outer + 0.1f);
    }
    deform->Is_Prepared = false;
    deform->Prepare();
}

void draw_scroll_belt(Kit& kit, Track_Scroll_CS& scroll) {
    GameObject& belt = scroll.object();
    GameObject* hull = belt.parent();
    auto* filter = belt.get<MeshFilter>();
    if (!hull || !filter || !filter->mesh) return;
    const bool drawn = filter->mesh->name == kScrollBeltMesh;
    if (!drawn && filter->mesh->name != "builtin:belt") return;
    // The placeholder's scale gave the slab's size: its width across is the belt's. A belt drawn by
    // an earlier run (a template whose instance changes its wheels) keeps the width it was drawn at.
    const float width =
        std::clamp(drawn ? 2 * filter->mesh->bounds.extents.x : std::fabs(belt.local_scale().x), 0.1f, 2.0f);
    belt.set_local_scale(Vec3::one());
    const bool left = belt.local_position().x < 0;
    float thickness = 0.06f;
    if (auto* s = hull->get_in_children<Create_SprocketWheel_CS>(true); s && s->Radius_Offset > 0.01f)
        thickness = s->Radius_Offset;
    std::vector<Vec3> circles;
    std::vector<BeltWheel> road, ends;
    std::vector<float> road_z;
    float reference_radius = 0;
    hull->visit_subtree(true, [&](const GameObject& g) {
        const auto* f = g.get<MeshFilter>();
        if (!f || !f->mesh || !is_wheel_name(g.name())) return true;
        if ((hull->inverse_transform_point(g.position()).x < 0) != left) return true;
        const Vec3 c = belt.inverse_transform_point(g.position());
        const float r = f->mesh->bounds.extents.x * std::fabs(g.lossy_scale().x) + thickness / 2;
        circles.push_back({c.z, c.y, r});
        // Sprung wheels move up and down under the hull; the others stay where they were built.
        const BeltWheel w{const_cast<GameObject*>(&g), c.z, r + thickness / 2};
        if (g.name().rfind("RoadWheel", 0) == 0 && g.get<RigidBody>()) road.push_back(w), road_z.push_back(c.z);
        if (g.name().rfind("SprocketWheel", 0) == 0 || g.name().rfind("IdlerWheel", 0) == 0) ends.push_back(w);
        // The reference wheel carries the belt at its collider's radius, grown by the belt's
        // thickness: that is where it meets the ground, and the speed Scroll_Rate was set for.
        if (&g == scroll.Reference_Wheel.get()) reference_radius = r + thickness / 2;
        return true;
    });
    if (circles.size() < 2) return;
    if (!(reference_radius > 0)) reference_radius = circles.front().z + thickness / 2;
    const float metres_per_degree = 2 * kPi * reference_radius / 360;
    const float per_metre = std::isfinite(scroll.Scroll_Rate) && std::fabs(scroll.Scroll_Rate) > 1e-7f
                                ? std::fabs(scroll.Scroll_Rate) / metres_per_degree
                                : 1 / (kScrollLinkPitch * 20);
    // Which way the offset runs as the tank rolls forward depends on how the reference wheel sits in
    // its frame: turn it a degree the way it rolls forward (its top towards the hull's front) and see
    // what the scrolling would make of it. Links on the ground must then stand still: the texture has
    // to run back along the bottom run as the offset grows.
    float sign = scroll.Scroll_Rate < 0 ? -1.0f : 1.0f;
    if (GameObject* wheel = scroll.Reference_Wheel.get(); wheel && wheel->parent()) {
        const Quat parent = wheel->parent()->rotation();
        const Quat rolled = inverse(parent) * angle_axis(1, hull->right()) * wheel->rotation();
        const float d = std::remainder(wheel->local_euler_angles().y - to_euler(rolled).y, 360.0f);
        // u grows forward along the bottom run (wrap_circles starts there at the rear), so an offset
        // that grows while rolling forward carries the links back along it.
        if (d < 0) sign = -sign;
    }
    filter->mesh =
        make_belt_loop(with_points_below(wrap_circles(circles, 24), road_z), width, thickness, sign * per_metre);
    filter->mesh->name = kScrollBeltMesh;
    bend_scroll_belt(belt, road, ends);
    if (auto* r = belt.get<MeshRenderer>()) {
        const int links = std::max(1, int(std::lround(1 / (per_metre * kScrollLinkPitch))));
        std::string error;
        auto texture = std::static_pointer_cast<Texture>(kit.world.subsystem<Assets>().load_asset(
            Texture::asset_type(), "builtin:track_links:" + std::to_string(links), error));
        const MaterialPtr given = r->shared_material();
        if (texture && (!given || !given->main_texture())) {
            auto m = std::make_shared<Material>(given ? *given : Material(Color{0.3f, 0.28f, 0.26f, 1}));
            m->name = "Scroll_Belt_Links";
            m->set_main_texture(texture);
            r->materials = {m};
        }
    }
}

// Dust behind each track of a tracked hull: an emitter below and behind the rearmost wheel of each
// side, throwing dust up and back, driven by the hull's speed. What an earlier run made is reused.
void add_track_dust(Kit& kit, GameObject& hull) {
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        const GameObject* rear = nullptr;
        Vec3 at{};
        float radius = 0;
        hull.visit_subtree(true, [&](const GameObject& g) {
            const auto* f = g.get<MeshFilter>();
            if (!f || !f->mesh || !is_wheel_name(g.name())) return true;
            const Vec3 p = hull.inverse_transform_point(g.position());
            if ((p.x < 0) != left) return true;
            if (!rear || p.z < at.z) rear = &g, at = p, radius = f->mesh->bounds.extents.x;
            return true;
        });
        if (!rear) continue;
        const std::string name = std::string("Track_Dust") + side_suffix(side);
        GameObject* o = nullptr;
        for (GameObject* c : hull.children())
            if (c->name() == name) o = c;
        if (!o) o = &kit.world.create_object(name, &hull);
        o->set_local_position(at + Vec3{0, -radius * 0.7f, -radius * 0.8f});
        o->set_local_rotation(look_rotation(normalized(Vec3{0, 0.6f, -1})));
        o->set_layer(layer::kNoCollision);
        auto& ps = o->get<ParticleSystem>() ? *o->get<ParticleSystem>() : o->add<ParticleSystem>();
        ps.looping = true;
        ps.duration = 1;
        ps.emission_rate = 0;
        ps.max_particles = 40;
        ps.start_lifetime = 1.8f;
        ps.start_speed = 1.2f;
        ps.start_speed_spread = 0.5f;
        ps.start_size = 0.8f;
        ps.start_size_spread = 0.3f;
        ps.size_over_life = 3.5f;
        ps.start_color = Color{0.6f, 0.55f, 0.46f, 0.4f};
        ps.cone_angle = 40;
        ps.gravity_modifier = -0.015f;
        auto& dust = o->get<Track_Dust_CS>() ? *o->get<Track_Dust_CS>() : o->add<Track_Dust_CS>();
        dust.Direction = side;
    }
}

// Smoke that rises from a wreck: an idle emitter on top of the hull, towards its rear (over the
// engine), that the hull's destruction sets going. What an earlier run made is reused.
void add_wreck_smoke(Kit& kit, GameObject& hull) {
    const std::vector<BoxCollider*> boxes = hull.get_all<BoxCollider>();
    if (boxes.empty()) return;
    float top = -kInfinity, front = -kInfinity, rear = kInfinity;
    for (const BoxCollider* b : boxes) {
        top = std::max(top, b->center.y + std::fabs(b->size.y) / 2);
        front = std::max(front, b->center.z + std::fabs(b->size.z) / 2);
        rear = std::min(rear, b->center.z - std::fabs(b->size.z) / 2);
    }
    GameObject* o = nullptr;
    for (GameObject* c : hull.children())
        if (c->name() == "Wreck_Smoke") o = c;
    if (!o) o = &kit.world.create_object("Wreck_Smoke", &hull);
    o->set_local_position({0, top, rear + (front - rear) * 0.3f});
    o->set_local_rotation(euler(-90, 0, 0));  // up
    o->set_layer(layer::kNoCollision);
    auto& ps = o->get<ParticleSystem>() ? *o->get<ParticleSystem>() : o->add<ParticleSystem>();
    ps.play_on_awake = false;
    ps.looping = true;
    ps.duration = 1;
    ps.emission_rate = 4;
    ps.max_particles = 30;
    ps.start_lifetime = 6;
    ps.start_speed = 1.2f;
    ps.start_speed_spread = 0.4f;
    ps.start_size = 1.2f;
    ps.start_size_spread = 0.3f;
    ps.size_over_life = 4;
    ps.start_color = Color{0.12f, 0.11f, 0.1f, 0.6f};
    ps.color_over_life = true;
    ps.end_color = Color{0.36f, 0.35f, 0.34f, 0.3f};
    ps.cone_angle = 18;
    ps.gravity_modifier = -0.04f;
    if (!o->get<Wreck_Smoke_CS>()) o->add<Wreck_Smoke_CS>();
}

// A hull on tracks: it has road wheels, a sprocket or an idler, and no steered axles.
bool is_tracked(const GameObject& hull) {
    if (hull.get_in_children<Create_SteeredWheel_CS>(true)) return false;
    bool found = false;
    hull.visit_subtree(true, [&](const GameObject& g) {
        const std::string& n = g.name();
        found = n.rfind("RoadWheel", 0) == 0 || n.rfind("SprocketWheel", 0) == 0 || n.rfind("IdlerWheel", 0) == 0;
        return !found;
    });
    return found;
}

}  // namespace

float static_belt_thickness(const Create_TrackBelt_CS& belt) {
    return belt.Collider_Info.size.y + kBeltGap + belt.Special_Offset;
}

bool grows_with_static_belt(const GameObject& wheel) {
    return is_wheel_name(wheel.name()) && wheel.get<RigidBody>() && wheel.get<SphereCollider>();
}

bool has_construction_records(const GameObject& top) {
    return top.get_in_children<Construction_Record>(true) != nullptr;
}

bool generate_running_gear(GameObject& top) {
    World& world = top.world();
    // Generation belongs before play; a live tree gets its callbacks once the whole assembly exists.
    const bool bracket = world.is_playing() && !top.is_template();
    if (bracket) world.begin_edit();
    Kit kit(world);
    auto prepare = [&](Component& record, bool aligned) {
        if (aligned) align_frame(record.object());
        clear_generated(world, record.object());
    };
    // A hull whose belt has been turned into a static one (its track record is gone, and its wheels
    // have grown by the belt) is left as it is: wheels built again would lack the belt's thickness.
    std::vector<const GameObject*> converted;
    for (auto* track : top.get_all_in_children<Static_Track_CS>(true))
        if (track->Type == Static_Track_CS::kParent && track->object().parent())
            converted.push_back(track->object().parent());
    auto built = [&](const Component& record) {
        return std::any_of(converted.begin(), converted.end(),
                           [&](const GameObject* hull) { return record.object().is_child_of(*hull); });
    };
    for (auto* settings : top.get_all_in_children<MainBody_Setting_CS>(true))
        if (has_construction_records(settings->object())) build_hull(kit, *settings);
    // Wheels first: the belt is fitted round them.
    for (auto* r : records_of<Create_RoadWheel_CS>(top))
        if (!built(*r)) prepare(*r, true), build_road_wheels(kit, *r);
    for (auto* r : records_of<Create_RoadWheel_Type89_CS>(top))
        if (!built(*r)) prepare(*r, true), build_type89(kit, *r);
    for (auto* r : records_of<Create_SprocketWheel_CS>(top))
        if (!built(*r)) prepare(*r, true), build_end_wheels(kit, *r, "SprocketWheel");
    for (auto* r : records_of<Create_IdlerWheel_CS>(top))
        if (!built(*r)) prepare(*r, true), build_end_wheels(kit, *r, "IdlerWheel");
    for (auto* r : records_of<Create_SupportWheel_CS>(top))
        if (!built(*r)) prepare(*r, true), build_support_wheels(kit, *r);
    for (auto* r : records_of<Create_SteeredWheel_CS>(top))
        if (!built(*r)) prepare(*r, false), build_steered_wheels(kit, *r);
    for (auto* r : records_of<Create_SwingBall_CS>(top))
        if (!built(*r)) prepare(*r, true), build_swing_balls(kit, *r);
    for (auto* r : records_of<Create_TrackBelt_CS>(top)) {
        undo_static_gear(*r);
        prepare(*r, true), build_track_belt(kit, *r);
        if (Create_TrackBelt_CS* gear = add_static_gear(*r)) prepare(*gear, true), build_track_belt(kit, *gear);
    }
    for (auto* w : records_of<Wall_Builder_CS>(top)) {
        // A wall that already has its blocks (a built template) is left as it is.
        GameObject& parent = w->Parent_Transform ? *w->Parent_Transform : w->object();
        if (parent.child_count() == 0) build_wall(kit, *w);
    }
    convert_static_tracks(top, true);
    finish_track_lod(top);
    // A scrolling belt of a generated vehicle cannot name its wheel in the file, as the wheel does not
    // exist before generation: it takes the physical sprocket of its side (local X below 0 is left).
    for (auto* scroll : top.get_all_in_children<Track_Scroll_CS>(true)) {
        if (scroll->Reference_Wheel) continue;
        GameObject* hull = scroll->object().parent();
        if (!hull) continue;
        const bool left = scroll->object().local_position().x < 0;
        hull->visit_subtree(true, [&](const GameObject& g) {
            if (g.name() == (left ? "SprocketWheel_L" : "SprocketWheel_R") && g.get<RigidBody>())
                scroll->Reference_Wheel = const_cast<GameObject*>(&g);
            return !scroll->Reference_Wheel;
        });
    }
    for (auto* scroll : top.get_all_in_children<Track_Scroll_CS>(true)) draw_scroll_belt(kit, *scroll);
    for (auto* settings : top.get_all_in_children<MainBody_Setting_CS>(true))
        if (is_tracked(settings->object())) add_track_dust(kit, settings->object());
    for (auto* settings : top.get_all_in_children<MainBody_Setting_CS>(true)) add_wreck_smoke(kit, settings->object());
    if (bracket) world.end_edit();
    return kit.ok;
}

void build_running_gear(World& world) {
    std::vector<Ref<GameObject>> roots(world.roots().begin(), world.roots().end());
    for (auto& r : roots)
        if (GameObject* g = r.get())
            if (has_construction_records(*g) || g->get_in_children<Wall_Builder_CS>(true)) generate_running_gear(*g);
}

namespace {

GameObject* find_wheel(GameObject& hull, const std::string& name) {
    GameObject* found = nullptr;
    hull.visit_subtree(true, [&](const GameObject& g) {
        if (g.name() == name && g.get<RigidBody>()) found = const_cast<GameObject*>(&g);
        return found == nullptr;
    });
    return found;
}

void find_contacts_by_geometry(GameObject& hull, const std::vector<GameObject*>& pieces, float reach) {
    std::vector<GameObject*> wheels;
    hull.visit_subtree(true, [&](const GameObject& g) {
        if (g.name().size() >= 9 && g.name().rfind("RoadWheel", 0) == 0 && g.parent())
            wheels.push_back(const_cast<GameObject*>(&g));
        return true;
    });
    for (GameObject* p : pieces) {
        auto* setting = p->get<Static_Track_Setting_CS>();
        if (!setting || setting->contact_type() == 1) continue;
        const Vec3 pp = p->position();
        for (GameObject* w : wheels) {
            const float r = wheel_outer_radius(*w);
            const Vec3 d = p->inverse_transform_direction(pp - w->position());
            // Beside the wheel (not across on the other side) and within the piece's thickness of its rim.
            if (std::fabs(d.x) < 0.5f && std::fabs(length(Vec3{0, d.y, d.z}) - r) < reach && std::fabs(d.z) < r) {
                setting->Touch(*w);
                break;
            }
        }
    }
}

// The invisible track colliders of a static belt (damage part type 9): its pieces have no enabled
// collider while the belt is intact, so shells hit these instead. Each side gets kTrackColliders
// trigger boxes in a row along the belt, children of the track parent, which rides on the hull's body
// and tells the damage model their side by their local Y. They start a little above the bottom of
// the belt, clear of flat ground, and each is linked to the bottom-run piece nearest its middle:
// breaking the collider breaks the belt from there.
constexpr int kTrackColliders = 4;

void add_track_colliders(World& world, GameObject& parent, const std::vector<GameObject*>& pieces,
                         const Create_TrackBelt_CS& belt) {
    for (int side = 0; side < 2; ++side) {
        std::vector<GameObject*> own;
        for (GameObject* p : pieces)
            if ((p->local_position().y > 0) == (side == 0)) own.push_back(p);
        if (own.empty()) continue;
        // The track parent's frame: X up, Y to the left, Z forward.
        Vec3 lo = own.front()->local_position(), hi = lo;
        for (GameObject* p : own) lo = min(lo, p->local_position()), hi = max(hi, p->local_position());
        const float clearance = 0.15f;
        const float bottom = lo.x + clearance, height = std::max(hi.x - bottom, 0.1f);
        const float segment = (hi.z - lo.z) / kTrackColliders;
        for (int i = 0; i < kTrackColliders; ++i) {
            const float z = hi.z - segment * (float(i) + 0.5f);
            GameObject* linked = nullptr;
            float best = kInfinity;
            for (GameObject* p : own) {
                const Vec3 q = p->local_position();
                const float score = std::fabs(q.z - z) + 10 * (q.x - lo.x);  // the bottom run first
                if (score < best) best = score, linked = p;
            }
            GameObject& c =
                make_object(world, std::string("TrackCollider") + side_suffix(side) + "_" + std::to_string(i + 1),
                            parent, Vec3{bottom + height / 2, (lo.y + hi.y) / 2, z});
            c.set_layer(layer::kWheel);
            auto& box = c.add<BoxCollider>();
            box.is_trigger = true;
            box.size = Vec3{height, std::max(belt.Collider_Info.size.x, 0.05f), segment};
            auto& damage = c.add<Damage_Control_CS>();
            damage.Type = Damage_Control_CS::kTrackCollider;
            damage.Direction = side;
            damage.Durability = belt.Track_Durability;
            damage.Linked_Transform = linked;
        }
    }
}

}  // namespace

int convert_static_tracks(GameObject& top, bool find_contacts) {
    World& world = top.world();
    int converted = 0;
    for (auto* belt : records_of<Create_TrackBelt_CS>(top)) {
        if (!belt->Static_Flag) continue;
        GameObject& o = belt->object();
        GameObject* hull = o.parent();
        if (!hull) continue;
        std::vector<GameObject*> pieces;
        for (GameObject* c : o.children())
            if (c->get<Static_Track_Setting_CS>()) pieces.push_back(c);
        if (pieces.empty()) continue;
        GameObject* ref_l = find_wheel(*hull, "SprocketWheel_L");
        GameObject* ref_r = find_wheel(*hull, "SprocketWheel_R");
        if (!ref_l || !ref_r) {
            world.log().error("Create_TrackBelt_CS on '" + o.path() +
                              "': a static belt needs physical sprocket wheels SprocketWheel_L and SprocketWheel_R "
                              "as its reference wheels.");
            continue;
        }
        const float offset = piece_origin_offset(*belt);
        const float thickness = static_belt_thickness(*belt);
        for (GameObject* p : pieces) p->get<Static_Track_Setting_CS>()->Find_Neighbours();
        if (find_contacts) find_contacts_by_geometry(*hull, pieces, offset + belt->Collider_Info.size.y);
        // The pitch of the settled belt: the mean distance between neighbouring pieces of the left side.
        float pitch = 0;
        int pairs = 0;
        for (GameObject* p : pieces) {
            auto* s = p->get<Static_Track_Setting_CS>();
            if (p->local_position().y > 0 && s->front()) {
                pitch += distance(p->local_position(), s->front()->local_position());
                ++pairs;
            }
        }
        pitch = pairs > 0 ? pitch / float(pairs) : belt->Spacing;
        for (GameObject* p : pieces) world.send(*p, msg::Set_Static_Track_Value);
        // The converter's removals are deferred to the end of the frame; before play they are done now
        // so that what is built (or written out) is the static belt alone.
        for (GameObject* p : pieces) {
            for (Component* c : std::vector<Component*>(p->components().begin(), p->components().end()))
                if (dynamic_cast<HingeJoint*>(c) || dynamic_cast<RigidBody*>(c) ||
                    dynamic_cast<Damage_Control_CS*>(c) || dynamic_cast<Stabilizer_CS*>(c) ||
                    dynamic_cast<Static_Track_Setting_CS*>(c))
                    world.destroy_now(*c);
            for (int i = p->child_count() - 1; i >= 0; --i) world.destroy_now(*p->child(i));
            // Loose pieces of a broken belt fall on the ground without catching on the wheels or the hull.
            p->set_layer(layer::kWheel);
            if (auto* track = p->get<Static_Track_CS>()) track->set_enabled(true);
        }
        auto& parent = o.add<Static_Track_CS>();
        parent.Type = Static_Track_CS::kParent;
        parent.Reference_L = ref_l;
        parent.Reference_R = ref_r;
        parent.Reference_Name_L = ref_l->name();
        parent.Reference_Name_R = ref_r->name();
        parent.Reference_Parent_Name_L = ref_l->parent() ? ref_l->parent()->name() : std::string();
        parent.Reference_Parent_Name_R = ref_r->parent() ? ref_r->parent()->name() : std::string();
        parent.Length = pitch;
        parent.Mass = belt->Track_Mass;
        for (GameObject* p : pieces)
            if (auto* track = p->get<Static_Track_CS>()) track->Mass = belt->Track_Mass;
        // With the belt gone, the wheels carry the vehicle: their colliders reach the belt's outer face,
        // and their drive takes its spin rate at that radius.
        hull->visit_subtree(true, [&](const GameObject& g) {
            if (!is_wheel_name(g.name()) || !g.get<RigidBody>()) return true;
            auto* sphere = const_cast<GameObject&>(g).get<SphereCollider>();
            if (!sphere) return true;
            sphere->radius += thickness;
            if (auto* drive = const_cast<GameObject&>(g).get<Drive_Wheel_CS>()) drive->Radius = sphere->radius;
            return true;
        });
        // The belt runs round its reference wheel at the radius where it meets the ground, so that its
        // bottom run stands on the ground while the vehicle drives.
        parent.Radius_Offset = wheel_outer_radius(*ref_l) - running_gear::mesh_radius(*ref_l);
        add_track_colliders(world, o, pieces, *belt);
        world.destroy_now(*belt);
        ++converted;
    }
    return converted;
}

}  // namespace tg

// Headless real-time factor of tanks on flat ground at 60 frames per second, 1, 10 and 30 tanks with
// physical or static tracks. Every tank drives with its own orders: each carries a computer control
// (input type 10) whose speed order is held at full ahead, so none depends on which tank is the
// player's. The static-track tank runs its physics at 50 Hz; the physical-track tank at the 100 Hz its
// belt needs (see content/vehicles/medium_tank.json), and also at 50 Hz for comparison. The parked
// cases hold every order at zero and measure after the tanks have had time to settle.
//
// The tanks with track level of detail (medium_tank_lod.json) run at the physical belt's step with the
// main camera beside their lane: a few tanks are within its physical distance at any time as the
// columns drive past, the rest run on their static belts.
//
// Reported counters: simulated seconds per wall-clock second ("rtf"); how many tanks drove ("driving":
// more than 10 m in the measured 5 s) out of "tanks"; bodies awake at the end out of all simulated bodies; the
// objects per tank and the heap bytes per tank ("bytes_per_tank", from mallinfo2 around the spawn);
// with track level of detail, the mean number of tanks on their physical belts ("physical") and the
// switches between belts in the measured time ("switches").
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <valgrind/callgrind.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <map>
#include <memory>

#include "game/ai/AI_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Track_LOD_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/axis_constraint.h"
#include "platform/physics/internal/joint_build.h"
#include "platform/physics/internal/row_solver.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"

#include "../../counting_new.h"

namespace {

using namespace tg;
using namespace tg::testing;

// Side of the square of flat ground, metres: room for thirty tanks driving five seconds, and small
// enough that the computer controls' first route does not spend the benchmark's setup building a
// navigation mesh for kilometres of empty ground.
constexpr float kGround = 400;

// A computer control under the hull, as a vehicle placed for the AI carries one; its orders are set by
// the benchmark instead of a route.
AI_CS& add_orders(World& world, GameObject& hull) {
    GameObject& core = world.create_object("AI_Core");
    core.set_parent(&hull, false);
    world.create_object("AI_Eye").set_parent(&core, false);
    return core.add<AI_CS>();
}

// Where the camera stands: high above the whole field, or as the main camera beside the lane of the
// first column, where the tanks drive past it.
enum class View { Above, Beside };

// A world with its physics, scripted input, scene controller and ground, and the vehicle's template
// loaded and built, left in edit for the caller's spawns; null when the template does not load.
GameObject* begin_vehicle_scene(World& world, const std::string& vehicle, float fixed_step) {
    world.subsystem<Physics>();
    TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>().Fixed_TimeStep = fixed_step;
    make_flat_ground(world, kGround);
    GameObject* t = load_template(world, vehicle);
    if (t) generate_running_gear(*t);
    return t;
}

void drive(benchmark::State& state, const std::string& vehicle, float fixed_step, float speed_order,
           float settle_seconds, View view = View::Above) {
    const int tanks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        GameObject* t = begin_vehicle_scene(world, vehicle, fixed_step);
        if (!t) {
            state.SkipWithError("template does not load");
            return;
        }
        const size_t before = world.object_count();
        const size_t heap_before = mallinfo2().uordblks;
        std::vector<Ref<GameObject>> hulls;
        std::vector<Ref<AI_CS>> orders;
        for (int i = 0; i < tanks; ++i) {
            GameObject& tank = world.instantiate(*t, Vec3{float(i % 6) * 8.0f, 0, float(i / 6) * 12.0f}, Quat{});
            // The scene controller has ten player slots; tanks past them get ID 0, which a computer
            // control does not need.
            GameObject* hull = tank.find("MainBody");
            if (!hull) {
                state.SkipWithError("template has no MainBody");
                return;
            }
            hulls.emplace_back(hull);
            orders.emplace_back(&add_orders(world, *hull));
        }
        GameObject& cam = world.create_object("Camera");
        if (view == View::Above) {
            cam.set_position(Vec3{20, 80, 30});
            cam.set_rotation(euler(90, 0, 0));
        } else {
            cam.set_tag("MainCamera");
            cam.set_position(Vec3{-34, 4, 60});
            cam.set_rotation(euler(0, 90, 0));
        }
        // A player's view beside the lane; the view from above takes in the whole field.
        cam.add<Camera>().field_of_view = view == View::Above ? 120 : 60;
        world.end_edit();
        state.counters["objects_per_tank"] = double(world.object_count() - before) / tanks;
        // Measured after the first frame, once the physics holds the bodies, shapes and joints.
        world.step(1.0f / 60);
        state.counters["bytes_per_tank"] = double(mallinfo2().uordblks - heap_before) / tanks;
        auto give_orders = [&] {
            for (const auto& ai : orders)
                if (AI_CS* a = ai.get()) a->Speed_Order = speed_order, a->Turn_Order = 0;
        };
        const int settle_frames = int(settle_seconds * 60);
        for (int i = 0; i < settle_frames; ++i) give_orders(), world.step(1.0f / 60);
        std::vector<Vec3> start;
        for (const auto& h : hulls) start.push_back(h ? h->position() : Vec3{});
        state.ResumeTiming();
        // Under callgrind with --collect-atstart=no only the measured frames are counted.
        CALLGRIND_TOGGLE_COLLECT;
        const auto t0 = std::chrono::steady_clock::now();
        const int frames = 5 * 60;
        std::vector<Track_LOD_CS*> lods = world.find_components<Track_LOD_CS>();
        int switches_before = 0;
        for (const Track_LOD_CS* lod : lods) switches_before += lod->switch_count();
        long physical = 0;
        for (int i = 0; i < frames; ++i) {
            give_orders(), world.step(1.0f / 60);
            for (const Track_LOD_CS* lod : lods) physical += lod->Is_Physical();
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        CALLGRIND_TOGGLE_COLLECT;
        state.PauseTiming();
        int driving = 0;
        for (size_t i = 0; i < hulls.size(); ++i)
            if (hulls[i] && length(hulls[i]->position() - start[i]) > 10) ++driving;
        int bodies = 0, awake = 0;
        for (RigidBody* rb : world.find_components<RigidBody>())
            if (rb->enabled() && rb->simulated()) ++bodies, awake += rb->is_sleeping() ? 0 : 1;
        state.ResumeTiming();
        state.counters["rtf"] = 5.0 / wall;
        state.counters["tanks"] = tanks;
        state.counters["driving"] = driving;
        state.counters["bodies"] = bodies;
        state.counters["awake"] = awake;
        if (!lods.empty()) {
            int switches = -switches_before;
            for (const Track_LOD_CS* lod : lods) switches += lod->switch_count();
            state.counters["physical"] = double(physical) / frames;
            state.counters["switches"] = switches;
        }
    }
}

// The raw copy's world: bodies that meet nothing stay out of the box tree, as in the engine.
struct RawWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override {
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (o->getBroadphaseHandle() && o->isActive()) updateSingleAabb(o);
        }
    }
};

// A raw Bullet world of the same make-up as an engine world's physics: every rigid body with the
// compound of its colliders, mass, inertia and pose, the scenery's boxes, every joint as the same
// constraint (the engine's six-degree one, or the plain hinge for a plain axle) with the same limits,
// springs and motors, the engine's solver, and the layer rules as collision filters. Each driven wheel gets its
// drive's full torque about its axle every step, up to the spin its body was allowed when the copy was
// made; there is no game logic, no sync and nothing written back. Only boxes, spheres and capsules are
// copied (what the static-track tanks are made of).
struct RawCopy {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    // The engine's solver, whose results are the library's to the bit, only sooner; or Bullet's own.
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    RawWorld world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btCollisionObject>> scenery;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    struct Drive {
        btRigidBody* body;
        float torque;    // about the body's own Y axis
        float max_spin;  // radians per second
    };
    std::vector<Drive> drives;
    std::map<const RigidBody*, btRigidBody*> of;

    static btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
    static btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }

    btCollisionShape* shape_of(const Collider& c, btTransform& local) {
        const GameObject& o = c.object();
        const Vec3 sc = o.lossy_scale();
        const Vec3 a{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
        Vec3 center;
        btCollisionShape* shape = nullptr;
        if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
            center = b->center;
            shape = new btBoxShape(btVector3(b->size.x * a.x, b->size.y * a.y, b->size.z * a.z) * 0.5f);
        } else if (auto* sp = dynamic_cast<const SphereCollider*>(&c)) {
            center = sp->center;
            shape = new btSphereShape(sp->radius * std::fmax(a.x, std::fmax(a.y, a.z)));
        } else if (auto* cp = dynamic_cast<const CapsuleCollider*>(&c)) {
            center = cp->center;
            const float r = cp->radius * std::fmax(a.x, a.z);
            const float h = std::fmax(cp->height * a.y - 2 * r, 0.0f);
            if (cp->direction == 0)
                shape = new btCapsuleShapeX(r, h);
            else if (cp->direction == 2)
                shape = new btCapsuleShapeZ(r, h);
            else
                shape = new btCapsuleShape(r, h);
        } else {
            return nullptr;
        }
        shapes.emplace_back(shape);
        local = btTransform(bt(o.rotation()), bt(o.transform_point(center)));
        return shape;
    }

    // With `bullets_joints` the six-degree joints are Bullet's own constraint, whose rows the engine's
    // builds to the same bits for less.
    explicit RawCopy(World& w, bool bullets_solver = false, bool bullets_joints = false)
        : solver(bullets_solver ? std::make_unique<btSequentialImpulseConstraintSolver>()
                                : std::make_unique<tg::physics_internal::RowSolver>()),
          world(&dispatcher, &broadphase, solver.get(), &config) {
        world.setGravity(bt(w.subsystem<Physics>().gravity()));
        world.getSolverInfo().m_numIterations = w.subsystem<Physics>().solver_iterations();
        world.setForceUpdateAllAabbs(false);
        Physics& physics = w.subsystem<Physics>();
        auto group_of = [&](int layer) { return int(1u << layer); };
        auto mask_of = [&](int layer) {
            uint32_t m = 0;
            for (int l = 0; l < 32; ++l)
                if (!physics.layer_collision_ignored(layer, l)) m |= 1u << l;
            return int(m);
        };
        std::map<const RigidBody*, std::vector<const Collider*>> solids;
        for (Collider* c : w.find_components<Collider>()) {
            if (!c->is_active_and_enabled() || c->is_trigger) continue;
            solids[c->attached_rigidbody()].push_back(c);
        }
        for (const Collider* c : solids[nullptr]) {
            btTransform t;
            btCollisionShape* shape = shape_of(*c, t);
            if (!shape) continue;
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shape);
            o->setWorldTransform(t);
            o->setFriction(std::sqrt(0.6f));
            world.addCollisionObject(o.get(), group_of(c->object().layer()), mask_of(c->object().layer()));
            scenery.push_back(std::move(o));
        }
        for (RigidBody* rb : w.find_components<RigidBody>()) {
            if (!rb->is_active_and_enabled()) continue;
            const GameObject& o = rb->object();
            const btTransform com(bt(o.rotation()), bt(rb->world_center_of_mass()));
            auto* compound = new btCompoundShape(true);
            shapes.emplace_back(compound);
            for (const Collider* c : solids[rb]) {
                btTransform t;
                if (btCollisionShape* shape = shape_of(*c, t)) compound->addChildShape(com.inverse() * t, shape);
            }
            btRigidBody::btRigidBodyConstructionInfo info(rb->is_kinematic ? 0 : rb->mass, nullptr, compound,
                                                          bt(rb->inertia_tensor()));
            info.m_startWorldTransform = com;
            info.m_friction = std::sqrt(0.6f);
            info.m_linearDamping = std::fmin(rb->drag * 0.02f, 1.0f);
            info.m_angularDamping = std::fmin(rb->angular_drag * 0.02f, 1.0f);
            auto body = std::make_unique<btRigidBody>(info);
            body->setLinearVelocity(bt(rb->velocity()));
            body->setAngularVelocity(bt(rb->angular_velocity()));
            body->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(body.get(), group_of(o.layer()), mask_of(o.layer()));
            if (mask_of(o.layer()) == 0) {
                broadphase.destroyProxy(body->getBroadphaseHandle(), &dispatcher);
                body->setBroadphaseHandle(nullptr);
            }
            of[rb] = body.get();
            if (auto* wheel = o.get<Drive_Wheel_CS>(); wheel && wheel->Drive_Flag)
                if (auto* control = o.get_in_parent<Drive_Control_CS>()) {
                    const Vec3 spin = inverse(o.rotation()) * rb->angular_velocity();
                    drives.push_back(
                        {body.get(), spin.y >= 0 ? control->Torque : -control->Torque, rb->max_angular_velocity});
                }
            bodies.push_back(std::move(body));
        }
        for (Joint* j : w.find_components<Joint>()) {
            if (!j->is_active_and_enabled()) continue;
            const GameObject& o = j->object();
            auto own = of.find(o.get<RigidBody>());
            if (own == of.end()) continue;
            const RigidBody* other_rb = j->connected_body.get();
            btRigidBody* other = other_rb && of.count(other_rb) ? of[other_rb] : nullptr;
            const Vec3 ax = normalized(o.transform_direction(j->axis));
            btVector3 x = bt(ax), y, z;
            btPlaneSpace1(x, y, z);
            const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
            const btTransform frame(basis, bt(o.transform_point(j->anchor)));
            const btTransform fa = own->second->getWorldTransform().inverse() * frame;
            const btTransform fb = other ? other->getWorldTransform().inverse() * frame : frame;
            JointAxes axes;
            j->describe_axes(axes);
            // A plain axle is Bullet's plain hinge, about its frames' Z axis, as the engine builds it.
            if (tg::physics_internal::plain_hinge(*j, axes)) {
                auto h = std::make_unique<btHingeConstraint>(
                    *own->second, other ? *other : btTypedConstraint::getFixedBody(),
                    tg::physics_internal::hinge_frame(fa), tg::physics_internal::hinge_frame(fb));
                h->setParam(BT_CONSTRAINT_ERP, tg::physics_internal::kJointStopErp, -1);
                world.addConstraint(h.get(), !j->enable_collision);
                joints.push_back(std::move(h));
                continue;
            }
            btRigidBody& b = other ? *other : btTypedConstraint::getFixedBody();
            std::unique_ptr<btGeneric6DofSpring2Constraint> c;
            if (bullets_joints)
                c = std::make_unique<btGeneric6DofSpring2Constraint>(*own->second, b, fa, fb, RO_XYZ);
            else
                c = std::make_unique<tg::physics_internal::AxisConstraint>(*own->second, b, fa, fb);
            tg::physics_internal::set_degrees(*c, axes);
            world.addConstraint(c.get(), !j->enable_collision);
            joints.push_back(std::move(c));
        }
    }
    ~RawCopy() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        for (auto& o : scenery) world.removeCollisionObject(o.get());
    }
    // Kept out of line so that a profile shows the raw world's steps on their own.
    [[gnu::noinline]] void step(float dt) {
        for (const Drive& d : drives) {
            btRigidBody& b = *d.body;
            b.applyTorque(b.getWorldTransform().getBasis() * btVector3(0, d.torque, 0));
            const btVector3 w = b.getAngularVelocity();
            if (w.length2() > d.max_spin * d.max_spin) b.setAngularVelocity(w * (d.max_spin / w.length()));
        }
        world.stepSimulation(dt, 0, dt);
    }
};

// Static-track tanks in rows of six at 50 Hz, each with its own orders, left in edit; false when the
// template does not load.
bool spawn_static_tanks(World& world, int tanks, std::vector<Ref<AI_CS>>& orders) {
    GameObject* t = begin_vehicle_scene(world, "vehicles/medium_tank_static.json", 0.02f);
    if (!t) return false;
    for (int i = 0; i < tanks; ++i) {
        GameObject& tank = world.instantiate(*t, Vec3{float(i % 6) * 8.0f, 0, float(i / 6) * 12.0f}, Quat{});
        if (GameObject* hull = tank.find("MainBody")) orders.emplace_back(&add_orders(world, *hull));
    }
    return true;
}

// The engine's frames against the raw copy's steps, stepped in turn in one loop so that a busy
// machine slows both alike: "engine_over_raw" is the ratio of their times over the same simulated time.
void BM_StaticTrackOverRawBullet(benchmark::State& state) {
    const int tanks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        std::vector<Ref<AI_CS>> orders;
        if (!spawn_static_tanks(world, tanks, orders)) {
            state.SkipWithError("template does not load");
            return;
        }
        GameObject& cam = world.create_object("Camera");
        cam.set_position(Vec3{20, 80, 30});
        cam.set_rotation(euler(90, 0, 0));
        cam.add<Camera>().field_of_view = 120;
        world.end_edit();
        auto give_orders = [&] {
            for (const auto& ai : orders)
                if (AI_CS* a = ai.get()) a->Speed_Order = 1, a->Turn_Order = 0;
        };
        for (int i = 0; i < 60; ++i) give_orders(), world.step(1.0f / 60);
        RawCopy raw(world);
        // The raw hulls, to tell how many of them drive as well.
        std::vector<std::pair<btRigidBody*, btVector3>> raw_hulls;
        for (const auto& ai : orders)
            if (AI_CS* a = ai.get())
                if (GameObject* hull = a->object().parent())
                    if (auto it = raw.of.find(hull->get<RigidBody>()); it != raw.of.end())
                        raw_hulls.emplace_back(it->second, it->second->getWorldTransform().getOrigin());
        state.counters["raw_bodies"] = double(raw.bodies.size());
        state.counters["raw_joints"] = double(raw.joints.size());
        state.counters["raw_driven"] = double(raw.drives.size());
        using Clock = std::chrono::steady_clock;
        double engine_s = 0, raw_s = 0, owed = 0;
        const uint64_t steps_before = world.time().physics_step_count();
        int raw_steps = 0;
        state.ResumeTiming();
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < 5 * 60; ++i) {
            const auto t0 = Clock::now();
            give_orders();
            world.step(1.0f / 60);
            const auto t1 = Clock::now();
            // The raw copy takes the same 50 Hz steps the engine took in that frame.
            for (owed += 1.0 / 60; owed + 1e-9 >= 0.02; owed -= 0.02) raw.step(0.02f), ++raw_steps;
            const auto t2 = Clock::now();
            engine_s += std::chrono::duration<double>(t1 - t0).count();
            raw_s += std::chrono::duration<double>(t2 - t1).count();
        }
        CALLGRIND_TOGGLE_COLLECT;
        int raw_driving = 0;
        for (const auto& [body, from] : raw_hulls)
            raw_driving += (body->getWorldTransform().getOrigin() - from).length() > 10;
        state.counters["raw_driving"] = raw_driving;
        state.counters["engine_steps"] = double(world.time().physics_step_count() - steps_before);
        state.counters["raw_steps"] = raw_steps;
        state.counters["engine_rtf"] = 5.0 / engine_s;
        state.counters["raw_rtf"] = 5.0 / raw_s;
        state.counters["engine_over_raw"] = engine_s / raw_s;
        // What one tank costs Bullet, in the raw copy at the end: box pairs, manifolds and contact
        // points, and the constraint rows of its joints.
        int manifolds = 0, contacts = 0, rows = 0;
        for (int i = 0; i < raw.dispatcher.getNumManifolds(); ++i) {
            const int n = raw.dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
            manifolds += n > 0;
            contacts += n;
        }
        for (auto& c : raw.joints) {
            btTypedConstraint::btConstraintInfo1 info;
            c->getInfo1(&info);
            rows += info.m_numConstraintRows;
        }
        state.counters["pairs_per_tank"] =
            double(raw.broadphase.getOverlappingPairCache()->getNumOverlappingPairs()) / tanks;
        state.counters["manifolds_per_tank"] = double(manifolds) / tanks;
        state.counters["contacts_per_tank"] = double(contacts) / tanks;
        state.counters["rows_per_tank"] = double(rows) / tanks;
        state.counters["iterations"] = raw.world.getSolverInfo().m_numIterations;
    }
}

// Two raw copies of the same 30 driving tanks stepped in turn, one with Bullet's own solver (or
// Bullet's own six-degree joints) and one with the engine's: what the engine's saves
// ("engine_solver_over_bullets" or "engine_joints_over_bullets", time over time), and whether both
// copies still agree to the bit ("same_poses").
void raw_copies_in_turn(benchmark::State& state, bool joints) {
    const int tanks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        std::vector<Ref<AI_CS>> orders;
        if (!spawn_static_tanks(world, tanks, orders)) {
            state.SkipWithError("template does not load");
            return;
        }
        world.end_edit();
        for (int i = 0; i < 60; ++i) {
            for (const auto& ai : orders)
                if (AI_CS* a = ai.get()) a->Speed_Order = 1, a->Turn_Order = 0;
            world.step(1.0f / 60);
        }
        RawCopy bullets(world, !joints, joints), engines(world);
        using Clock = std::chrono::steady_clock;
        double bullets_s = 0, engines_s = 0;
        state.ResumeTiming();
        for (int i = 0; i < 5 * 50; ++i) {
            const auto t0 = Clock::now();
            bullets.step(0.02f);
            const auto t1 = Clock::now();
            engines.step(0.02f);
            const auto t2 = Clock::now();
            bullets_s += std::chrono::duration<double>(t1 - t0).count();
            engines_s += std::chrono::duration<double>(t2 - t1).count();
        }
        state.PauseTiming();
        bool same = bullets.bodies.size() == engines.bodies.size();
        for (size_t i = 0; same && i < bullets.bodies.size(); ++i)
            same = std::memcmp(&bullets.bodies[i]->getWorldTransform(), &engines.bodies[i]->getWorldTransform(),
                               sizeof(btTransform)) == 0;
        state.ResumeTiming();
        state.counters[joints ? "bullets_joints_rtf" : "bullets_solver_rtf"] = 5.0 / bullets_s;
        state.counters[joints ? "engine_joints_rtf" : "engine_solver_rtf"] = 5.0 / engines_s;
        state.counters[joints ? "engine_joints_over_bullets" : "engine_solver_over_bullets"] = engines_s / bullets_s;
        state.counters["same_poses"] = same;
    }
}
void BM_RawCopySolvers(benchmark::State& s) { raw_copies_in_turn(s, false); }
void BM_RawCopyJoints(benchmark::State& s) { raw_copies_in_turn(s, true); }

// Heap bytes per tank, from mallinfo2 around the spawn and the first frame (the physics then holds
// the bodies, shapes and joints), without the computer controls: their first route builds the scene's
// navigation mesh, which belongs to the scene and not to any tank.
void memory_per_tank(benchmark::State& state, const std::string& vehicle, float fixed_step) {
    const int tanks = int(state.range(0));
    for (auto _ : state) {
        World world({.echo_log = false});
        GameObject* t = begin_vehicle_scene(world, vehicle, fixed_step);
        if (!t) {
            state.SkipWithError("template does not load");
            return;
        }
        world.end_edit();
        world.step(1.0f / 60);
        const size_t heap_before = mallinfo2().uordblks;
        world.begin_edit();
        for (int i = 0; i < tanks; ++i)
            world.instantiate(*t, Vec3{float(i % 6) * 8.0f, 0, float(i / 6) * 12.0f}, Quat{});
        world.end_edit();
        world.step(1.0f / 60);
        state.counters["bytes_per_tank"] = double(mallinfo2().uordblks - heap_before) / tanks;
    }
}
void BM_MemoryStaticTrack(benchmark::State& s) { memory_per_tank(s, "vehicles/medium_tank_static.json", 0.02f); }
void BM_MemoryPhysicalTrack(benchmark::State& s) { memory_per_tank(s, "vehicles/medium_tank.json", kPhysicalBeltStep); }

void BM_PhysicalTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", kPhysicalBeltStep, 1, 1); }
void BM_PhysicalTrack50Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", 0.02f, 1, 1); }
void BM_StaticTrack(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", 0.02f, 1, 1); }
void BM_StaticTrack100Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", kPhysicalBeltStep, 1, 1); }
void BM_TrackLod(benchmark::State& s) {
    drive(s, "vehicles/medium_tank_lod.json", kPhysicalBeltStep, 1, 1, View::Beside);
}
// The same at 50 Hz, where the physical belt does not hold yet: what the level of detail costs once it does.
void BM_TrackLod50Hz(benchmark::State& s) { drive(s, "vehicles/medium_tank_lod.json", 0.02f, 1, 1, View::Beside); }
// One driving tank switched between its belts every half second: the cost of a switch (the switch
// itself and the frame after it, less a frame without a switch) and its allocations, from the third
// switch on ("us_per_switch", "allocations_per_switch"), and the allocations of the switch itself
// ("allocations_in_the_switch"; the frame after it draws up the renderers' visibility changes and
// makes the wheels' collider shapes of their new size where no other collider keeps one).
void BM_TrackLodSwitch(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        World world({.echo_log = false});
        GearScene g = make_gear_scene(
            world, "vehicles/medium_tank_lod.json", Vec3{}, 0, [](World& w) { make_flat_ground(w, 2000); }, 0,
            kPhysicalBeltStep);
        auto* lod = g.hull ? g.hull->get<Track_LOD_CS>() : nullptr;
        if (!lod) {
            state.SkipWithError("no Track_LOD_CS");
            return;
        }
        lod->Mode = Track_LOD_CS::kPhysicalOnly;
        g.input->set_axis("Vertical", 1);
        for (int i = 0; i < 200; ++i) world.step(kPhysicalBeltStep);
        using Clock = std::chrono::steady_clock;
        double switch_seconds = 0, step_seconds = 0;
        long switch_allocs = 0, step_allocs = 0, in_switch_allocs = 0;
        int switches = 0, steps = 0;
        for (int n = 0; n < 42; ++n) {
            const bool counted = n >= 2;
            const long a0 = g_allocations;
            const auto t0 = Clock::now();
            lod->Mode = lod->Is_Physical() ? Track_LOD_CS::kStaticOnly : Track_LOD_CS::kPhysicalOnly;
            lod->Set_Gear(!lod->Is_Physical());
            const long a1 = g_allocations;
            world.step(kPhysicalBeltStep);
            if (counted) {
                switch_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
                switch_allocs += g_allocations - a0;
                in_switch_allocs += a1 - a0;
                ++switches;
            }
            for (int i = 0; i < 49; ++i) {
                const long b0 = g_allocations;
                const auto t1 = Clock::now();
                world.step(kPhysicalBeltStep);
                if (counted && i == 24) {
                    step_seconds += std::chrono::duration<double>(Clock::now() - t1).count();
                    step_allocs += g_allocations - b0;
                    ++steps;
                }
            }
        }
        state.counters["us_per_switch"] = 1e6 * (switch_seconds / switches - step_seconds / steps);
        state.counters["allocations_per_switch"] = double(switch_allocs) / switches - double(step_allocs) / steps;
        state.counters["allocations_in_the_switch"] = double(in_switch_allocs) / switches;
        state.counters["switches"] = lod->switch_count();
        state.ResumeTiming();
    }
}
void BM_PhysicalTrackParked(benchmark::State& s) { drive(s, "vehicles/medium_tank.json", kPhysicalBeltStep, 0, 15); }
void BM_StaticTrackParked(benchmark::State& s) { drive(s, "vehicles/medium_tank_static.json", 0.02f, 0, 15); }
BENCHMARK(BM_PhysicalTrack)->Arg(1)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhysicalTrack50Hz)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrack)->Arg(1)->Arg(10)->Arg(30)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrack100Hz)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TrackLod)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TrackLod50Hz)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TrackLodSwitch)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhysicalTrackParked)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticTrackParked)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoryStaticTrack)->Arg(10)->Iterations(1);
BENCHMARK(BM_MemoryPhysicalTrack)->Arg(10)->Iterations(1);
BENCHMARK(BM_StaticTrackOverRawBullet)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RawCopySolvers)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RawCopyJoints)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

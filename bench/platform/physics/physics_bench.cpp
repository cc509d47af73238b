// A vehicle-like load: 100 chains of 20 track-piece bodies (2,000 bodies, 1,900 hinges) lying on a
// triangle-mesh terrain, stepped once through the engine layer and once as a raw Bullet world built
// from the same shapes, constraints and solver settings. Both worlds are built before timing starts and
// only the step is measured.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace {

constexpr int kChains = 100;
constexpr int kLinks = 20;
constexpr float kPitch = 0.5f;
constexpr tg::Vec3 kLinkSize{0.45f, 0.1f, 0.3f};
constexpr float kLinkMass = 30;
constexpr float kStep = 0.02f;
constexpr int kGrid = 64;
constexpr float kTerrainSize = 160;
constexpr int kSettleSteps = 50;

float terrain_height(float x, float z) { return 0.6f * std::sin(x * 0.15f) * std::cos(z * 0.11f); }

std::shared_ptr<tg::Mesh> make_terrain() {
    auto m = std::make_shared<tg::Mesh>();
    const float cell = kTerrainSize / kGrid;
    for (int i = 0; i <= kGrid; ++i)
        for (int j = 0; j <= kGrid; ++j) {
            const float x = -kTerrainSize / 2 + i * cell, z = -kTerrainSize / 2 + j * cell;
            m->vertices.push_back({x, terrain_height(x, z), z});
        }
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            const uint32_t a = uint32_t(i * (kGrid + 1) + j), b = a + 1, c = a + kGrid + 1, d = c + 1;
            m->indices.insert(m->indices.end(), {a, b, c, b, d, c});
        }
    m->recalculate_bounds();
    return m;
}

// The same ground as a heightfield grid laid out as the renderer lays one out (rows along Z, each row
// along X), for a TerrainCollider.
std::shared_ptr<tg::Mesh> make_grid_terrain() {
    auto m = std::make_shared<tg::Mesh>();
    const float cell = kTerrainSize / kGrid;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            const float x = -kTerrainSize / 2 + i * cell, z = -kTerrainSize / 2 + j * cell;
            m->vertices.push_back({x, terrain_height(x, z), z});
        }
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const uint32_t a = uint32_t(j * (kGrid + 1) + i), b = a + 1, c = a + kGrid + 1, d = c + 1;
            m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
        }
    m->recalculate_bounds();
    return m;
}

// Where link k of chain n starts, resting just above the terrain.
tg::Vec3 link_position(int n, int k) {
    const float x = -25 + (n % 10) * 11.0f + k * kPitch, z = -25 + (n / 10) * 5.5f;
    return {x, terrain_height(x, z) + 0.25f, z};
}

struct EngineWorld {
    tg::World world{tg::WorldSettings{1, false}};
    tg::Physics& physics = world.subsystem<tg::Physics>();

    // On the ground as a triangle mesh, or as a heightfield terrain of the same heights.
    explicit EngineWorld(bool heightfield = false) {
        world.time().set_fixed_delta(kStep);
        physics.set_sleep_threshold(0);  // a driven vehicle never sleeps: keep the whole load awake
        tg::GameObject& ground = world.create_object("Terrain");
        if (heightfield)
            ground.add<tg::TerrainCollider>().mesh = make_grid_terrain();
        else
            ground.add<tg::MeshCollider>().mesh = make_terrain();
        for (int n = 0; n < kChains; ++n) {
            tg::GameObject& track = world.create_object("Track");
            tg::RigidBody* prev = nullptr;
            for (int k = 0; k < kLinks; ++k) {
                tg::GameObject& piece = world.create_object("Piece", &track);
                pieces.push_back(&piece);
                piece.set_position(link_position(n, k));
                piece.add<tg::BoxCollider>().size = kLinkSize;
                tg::RigidBody& rb = piece.add<tg::RigidBody>();
                rb.mass = kLinkMass;
                if (prev) {
                    tg::HingeJoint& h = piece.add<tg::HingeJoint>();
                    h.connected_body = prev;
                    h.anchor = {-kPitch / 2, 0, 0};
                    h.axis = {0, 0, 1};
                }
                prev = &rb;
            }
        }
    }
    // One frame of the engine's loop, holding exactly one physics step.
    void step() { world.step(kStep); }
    // How many links have their middle under the ground: the triangle mesh lets some through.
    int links_under() const {
        int n = 0;
        for (const tg::GameObject* p : pieces) {
            const tg::Vec3 at = p->position();
            n += at.y < terrain_height(at.x, at.z) - 0.05f;
        }
        return n;
    }
    std::vector<tg::GameObject*> pieces;
};

// Under callgrind with --collect-atstart=no only the measured steps are counted; the Counted cases
// take a fixed number of steps, so that the two sides' instruction counts compare directly.
void BM_EngineLayerStep(benchmark::State& state) {
    EngineWorld e;
    for (int i = 0; i < kSettleSteps; ++i) e.step();
    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state) e.step();
    CALLGRIND_TOGGLE_COLLECT;
    state.counters["bodies"] = e.physics.body_count();
    state.counters["joints"] = e.physics.joint_count();
}

// The same scene written directly against Bullet, with the settings the engine layer uses.
struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::shared_ptr<tg::Mesh> mesh = make_terrain();
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::unique_ptr<btBvhTriangleMeshShape> terrain_shape;
    btTriangleInfoMap edge_info;
    std::unique_ptr<btCollisionObject> terrain;
    btBoxShape link_shape{btVector3(kLinkSize.x / 2, kLinkSize.y / 2, kLinkSize.z / 2)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;

    static bool edge_callback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int p0, int i0,
                              const btCollisionObjectWrapper* w1, int p1, int i1) {
        btAdjustInternalEdgeContacts(cp, w1, w0, p1, i1);
        btAdjustInternalEdgeContacts(cp, w0, w1, p0, i0);
        return true;
    }

    RawWorld() {
        gContactAddedCallback = &edge_callback;
        world.setForceUpdateAllAabbs(false);
        world.getSolverInfo().m_numIterations = 6;
        world.setGravity(btVector3(0, -9.81f, 0));
        for (uint32_t i : mesh->indices) indices.push_back(int(i));
        triangles = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(),
                                                                 int(3 * sizeof(int)), int(mesh->vertices.size()),
                                                                 &mesh->vertices[0].x, int(sizeof(tg::Vec3)));
        terrain_shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
        btGenerateInternalEdgeInfo(terrain_shape.get(), &edge_info);
        terrain = std::make_unique<btCollisionObject>();
        terrain->setCollisionShape(terrain_shape.get());
        terrain->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                   btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        terrain->setActivationState(ISLAND_SLEEPING);
        terrain->setFriction(std::sqrt(0.6f));
        world.addCollisionObject(terrain.get());
        btVector3 inertia;
        link_shape.calculateLocalInertia(kLinkMass, inertia);
        for (int n = 0; n < kChains; ++n) {
            btRigidBody* prev = nullptr;
            for (int k = 0; k < kLinks; ++k) {
                const tg::Vec3 p = link_position(n, k);
                btRigidBody::btRigidBodyConstructionInfo info(kLinkMass, nullptr, &link_shape, inertia);
                info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
                // Bullet multiplies the two frictions; the engine layer averages its materials' 0.6.
                info.m_friction = std::sqrt(0.6f);
                info.m_angularDamping = 0.05f;
                auto body = std::make_unique<btRigidBody>(info);
                body->setSleepingThresholds(0, 0);
                world.addRigidBody(body.get());
                if (prev) {
                    // Hinge about Z at the joint between the two pieces, as the engine layer builds it.
                    btVector3 x(0, 0, 1), y, z;
                    btPlaneSpace1(x, y, z);
                    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
                    // The connected side's frame is wherever the anchor lies in it, as the engine's
                    // automatic connected anchor has it.
                    const btTransform fa(basis, btVector3(-kPitch / 2, 0, 0));
                    const btTransform fb = prev->getWorldTransform().inverse() * body->getWorldTransform() * fa;
                    auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*body, *prev, fa, fb, RO_XYZ);
                    for (int i = 0; i < 6; ++i) c->setLimit(i, 0, 0);
                    c->setLimit(3, 1, -1);
                    world.addConstraint(c.get(), true);
                    joints.push_back(std::move(c));
                }
                prev = body.get();
                bodies.push_back(std::move(body));
            }
        }
    }
    ~RawWorld() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeCollisionObject(terrain.get());
    }
};

void BM_RawBulletStep(benchmark::State& state) {
    RawWorld raw;
    for (int i = 0; i < kSettleSteps; ++i) raw.world.stepSimulation(kStep, 0, kStep);
    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state) raw.world.stepSimulation(kStep, 0, kStep);
    CALLGRIND_TOGGLE_COLLECT;
    state.counters["bodies"] = double(raw.bodies.size());
    state.counters["joints"] = double(raw.joints.size());
}

// Both worlds stepped in turn inside one loop, so that a busy machine slows both alike; the counters
// give each side's mean step and their ratio.
void BM_EngineOverRawInterleaved(benchmark::State& state) {
    RawWorld raw;
    EngineWorld engine;
    for (int i = 0; i < kSettleSteps; ++i) {
        raw.world.stepSimulation(kStep, 0, kStep);
        engine.step();
    }
    using Clock = std::chrono::steady_clock;
    double raw_s = 0, engine_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        raw.world.stepSimulation(kStep, 0, kStep);
        const auto t1 = Clock::now();
        engine.step();
        const auto t2 = Clock::now();
        raw_s += std::chrono::duration<double>(t1 - t0).count();
        engine_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["raw_ms"] = raw_s / n * 1e3;
    state.counters["engine_ms"] = engine_s / n * 1e3;
    state.counters["ratio"] = engine_s / raw_s;
}

// What friction across the sliding direction costs: 200 wheels on their axles under heavy bodies,
// driven and sliding sideways on a box ground, in two worlds that differ only in two_way_friction,
// stepped in turn inside one loop.
struct WheelFleet {
    tg::World world{tg::WorldSettings{1, false}};
    std::vector<tg::RigidBody*> wheels, bodies;
    explicit WheelFleet(bool two_way) {
        world.time().set_fixed_delta(kStep);
        tg::Physics& physics = world.subsystem<tg::Physics>();
        physics.ignore_layer_collision(10, 0);
        tg::GameObject& ground = world.create_object("Ground");
        ground.set_position({0, -0.5f, 0});
        // Long enough for the wheels to run on for the whole measurement.
        ground.add<tg::BoxCollider>().size = {400, 1, 8000};
        for (int i = 0; i < 200; ++i) {
            const tg::Vec3 at{-100 + float(i % 20) * 10, 0.3f, -3900 + float(i / 20) * 20};
            tg::GameObject& b = world.create_object("Body");
            b.set_position(at);
            b.set_layer(10);
            b.add<tg::BoxCollider>().size = {0.2f, 0.2f, 0.2f};
            auto& body = b.add<tg::RigidBody>();
            body.mass = 400;
            body.use_gravity = false;
            body.constraints = tg::RigidbodyConstraints::FreezeRotation;
            body.two_way_friction = two_way;
            tg::GameObject& w = world.create_object("Wheel");
            w.set_position(at);
            w.add<tg::SphereCollider>().radius = 0.3f;
            auto& wheel = w.add<tg::RigidBody>();
            wheel.mass = 20;
            wheel.max_angular_velocity = 30;
            auto& axle = w.add<tg::HingeJoint>();
            axle.connected_body = &body;
            axle.axis = {1, 0, 0};
            wheels.push_back(&wheel);
            bodies.push_back(&body);
        }
        for (int i = 0; i < kSettleSteps; ++i) step();
        for (tg::RigidBody* b : bodies) b->set_velocity({1, 0, 0});
    }
    void step() {
        for (size_t i = 0; i < wheels.size(); ++i) {
            bodies[i]->add_force({0, -3000, 0});
            wheels[i]->add_torque({600, 0, 0});
        }
        world.step(kStep);
    }
};

void BM_TwoWayFrictionOverOneWayInterleaved(benchmark::State& state) {
    WheelFleet one_way(false), two_way(true);
    using Clock = std::chrono::steady_clock;
    double one_s = 0, two_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        one_way.step();
        const auto t1 = Clock::now();
        two_way.step();
        const auto t2 = Clock::now();
        one_s += std::chrono::duration<double>(t1 - t0).count();
        two_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["one_way_ms"] = one_s / n * 1e3;
    state.counters["two_way_ms"] = two_s / n * 1e3;
    state.counters["ratio"] = two_s / one_s;
}

// The same 2,000 links on a heightfield terrain (boxes meet it as solid ground) against the triangle
// mesh of the same heights (Bullet's box-triangle contacts), stepped in turn inside one loop. Links
// that went through the mesh cost it nothing more; the counters say how many.
void BM_HeightfieldOverMeshInterleaved(benchmark::State& state) {
    EngineWorld mesh(false), terrain(true);
    for (int i = 0; i < kSettleSteps; ++i) {
        mesh.step();
        terrain.step();
    }
    using Clock = std::chrono::steady_clock;
    double mesh_s = 0, terrain_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mesh.step();
        const auto t1 = Clock::now();
        terrain.step();
        const auto t2 = Clock::now();
        mesh_s += std::chrono::duration<double>(t1 - t0).count();
        terrain_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["mesh_ms"] = mesh_s / n * 1e3;
    state.counters["heightfield_ms"] = terrain_s / n * 1e3;
    state.counters["mesh_under"] = mesh.links_under();
    state.counters["heightfield_under"] = terrain.links_under();
    state.counters["ratio"] = terrain_s / mesh_s;
}

void BM_HeightfieldStep(benchmark::State& state) {
    EngineWorld w(true);
    for (int i = 0; i < kSettleSteps; ++i) w.step();
    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state) w.step();
    CALLGRIND_TOGGLE_COLLECT;
}

}  // namespace

BENCHMARK(BM_HeightfieldOverMeshInterleaved)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_HeightfieldStep)->Name("Counted/HeightfieldStep")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOverRawInterleaved)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_RawBulletStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineLayerStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawBulletStep)->Name("Counted/RawBulletStep")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLayerStep)->Name("Counted/EngineLayerStep")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWayFrictionOverOneWayInterleaved)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();

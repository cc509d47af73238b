// Path queries and carving updates on a 500 x 500 m rolling terrain with 50 carved obstacles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_mesh.h"

namespace {

using tg::NavGeometry;
using tg::NavMesh;
using tg::ObstacleId;
using tg::Vec3;

constexpr float kSize = 500.0f;
constexpr int kGrid = 100;  // 5 m terrain cells
constexpr int kObstacles = 50;

// Heights stay within 2 m of zero. The mesh samples this only every 5 m, so points placed with it
// can lie slightly off the flat triangles.
float terrain_height(float x, float z) { return 2.0f * std::sin(x * 0.02f) * std::cos(z * 0.025f); }

// Index k names the same obstacle in obstacles and centers, so the two must grow together.
struct Scene {
    NavMesh nav;
    std::vector<ObstacleId> obstacles;
    std::vector<Vec3> centers;
    std::vector<std::pair<Vec3, Vec3>> queries;

    Scene() {
        NavGeometry g;
        const float step = kSize / kGrid;
        for (int iz = 0; iz <= kGrid; ++iz)
            for (int ix = 0; ix <= kGrid; ++ix) {
                const float x = ix * step - kSize / 2, z = iz * step - kSize / 2;
                g.vertices.push_back({x, terrain_height(x, z), z});
            }
        for (int iz = 0; iz < kGrid; ++iz)
            for (int ix = 0; ix < kGrid; ++ix) {
                // Corners run counterclockwise seen from above, so both triangles face up. In the
                // first cell a = 0, b = 101, c = 102, d = 1.
                const uint32_t a = iz * (kGrid + 1) + ix, b = a + kGrid + 1, c = b + 1, d = a + 1;
                g.indices.insert(g.indices.end(), {a, b, c, a, c, d});
            }
        // Set before the build so that its warnings are dropped too.
        nav.set_warning_sink([](const std::string&) {});
        nav.build(g.vertices, g.indices);

        // The fixed seed gives the same obstacles and queries on each run. Reordering the draws
        // below changes the scene and makes timings incomparable. The ±220 range keeps centers and
        // path ends 30 m inside the ±250 m terrain.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-220, 220), yaw(0, 360);
        for (int i = 0; i < kObstacles; ++i) {
            const float x = pos(rng), z = pos(rng);
            const Vec3 c{x, terrain_height(x, z) + 1.2f, z};
            centers.push_back(c);
            // About the size of a parked vehicle.
            obstacles.push_back(nav.add_box_obstacle(c, {1.8f, 1.2f, 3.5f}, yaw(rng)));
        }
        // Applies all 50 obstacles in one update, before any query runs.
        nav.update();
        for (int i = 0; i < 256; ++i) {
            const float x0 = pos(rng), z0 = pos(rng), x1 = pos(rng), z1 = pos(rng);
            queries.push_back({{x0, terrain_height(x0, z0), z0}, {x1, terrain_height(x1, z1), z1}});
        }
    }
};

// Built on the first call, before that caller's timed loop, then shared. Obstacles moved by one
// benchmark stay moved for those that run later.
Scene& scene() {
    static Scene s;
    return s;
}

void BM_FindPath(benchmark::State& state) {
    Scene& s = scene();
    size_t i = 0, corners = 0;
    for (auto _ : state) {
        const auto& q = s.queries[i++ % s.queries.size()];
        auto p = s.nav.find_path(q.first, q.second);
        corners += p.corners.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["corners/query"] = benchmark::Counter(static_cast<double>(corners) / state.iterations());
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMicrosecond);

// One obstacle moved by 2 m and the change applied: the unit of work when a carving vehicle moves past
// its threshold.
void BM_MoveObstacleAndUpdate(benchmark::State& state) {
    Scene& s = scene();
    size_t i = 0;
    float offset = 2.0f;
    for (auto _ : state) {
        // Positions come from the stored center, so obstacles never drift. The sign flips after
        // obstacle 49; otherwise the next sweep would ask for the positions they already have.
        const size_t k = i++ % s.obstacles.size();
        const Vec3 c = s.centers[k];
        s.nav.move_obstacle(s.obstacles[k], {c.x + offset, c.y, c.z}, {1.8f, 1.2f, 3.5f}, 30);
        benchmark::DoNotOptimize(s.nav.update());
        if (k + 1 == s.obstacles.size()) offset = -offset;
    }
}
BENCHMARK(BM_MoveObstacleAndUpdate)->Unit(benchmark::kMicrosecond);

// Add and remove of one obstacle, each applied in its own update.
void BM_AddRemoveObstacle(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        const ObstacleId id = s.nav.add_box_obstacle({10, 1, 10}, {0.5f, 0.5f, 0.5f}, 0);
        // Applied before the removal, so the timing covers two updates. The scene ends each
        // iteration with its obstacles unchanged.
        s.nav.update();
        s.nav.remove_obstacle(id);
        s.nav.update();
    }
}
BENCHMARK(BM_AddRemoveObstacle)->Unit(benchmark::kMicrosecond);

void BM_BuildTerrain(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh Scene, not the shared one: the time also includes obstacles, queries and
        // teardown.
        Scene s;
        benchmark::DoNotOptimize(s.nav.polygon_count());
    }
}
BENCHMARK(BM_BuildTerrain)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

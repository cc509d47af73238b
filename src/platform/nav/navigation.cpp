/*
 * Serves path queries from one baked mesh per agent size, all made from the same stored triangles,
 * and carves the registered obstacles into them. A query first makes sure a bake was attempted,
 * then applies obstacle changes, then finds or bakes the mesh for its size. The obstacle list
 * keeps its own copy of every current carve, so meshes can be dropped and baked again without the
 * obstacles carving anew. The revision rises when meshes are dropped, added or changed, which
 * tells holders of paths to plan again.
 */
#include "platform/nav/navigation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/nav/nav_obstacle.h"
#include "platform/world/world.h"

namespace tg {

void collect_static_scenery(World& world, NavGeometry& out);  // nav_scenery.cpp

namespace {
// Agent sizes closer than this share a mesh.
constexpr float kSizeTolerance = 1e-3f;
// Each agent size costs a full bake; past this many sizes agents share the closest one.
constexpr size_t kMaxLayers = 8;
}  // namespace

Navigation::Navigation(World& world) : world_(world), collector_(collect_static_scenery) {}

Navigation::~Navigation() = default;

void Navigation::set_settings(const NavSettings& settings) {
    settings_ = settings;
    // The triangles are kept, so the next query bakes with the new settings without gathering the
    // scene again.
    if (attempted_ && !geometry_.empty()) {
        drop_layers();
        ++revision_;
    }
}

void Navigation::set_scenery_collector(SceneryCollector collector) {
    // An empty function selects the default collector, so build_from_scene can call collector_
    // unchecked.
    collector_ = collector ? std::move(collector) : SceneryCollector(collect_static_scenery);
}

bool Navigation::build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
    NavGeometry g;
    g.vertices = vertices;
    g.indices = indices;
    return bake(std::move(g));
}

bool Navigation::build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                       const NavSettings& settings) {
    // Assigned directly rather than through set_settings, because the bake drops the old meshes
    // anyway.
    settings_ = settings;
    return build(vertices, indices);
}

bool Navigation::build_from_scene() {
    NavGeometry g;
    collector_(world_, g);
    return bake(std::move(g));
}

void Navigation::ensure_built() {
    // Tests for an attempt, not a success: a scene without scenery is gathered and warned about
    // once, not at every query.
    if (!attempted_) build_from_scene();
}

bool Navigation::bake(NavGeometry geometry) {
    attempted_ = true;
    // Old meshes must go before layer_for runs below, since it matches by size alone and would
    // return one baked from the previous triangles.
    drop_layers();
    ++revision_;
    geometry_ = std::move(geometry);
    if (geometry_.empty()) {
        world_.log().warning(
            "Navigation: the scene has no static scenery to bake a navigation mesh from; agents get no paths.");
        return false;
    }
    // Bake the default agent's mesh now, so that a bad scene is reported here and not at some later query.
    Layer* layer = layer_for(settings_.agent_radius, settings_.agent_height);
    if (!layer || layer->mesh.empty()) {
        world_.log().warning("Navigation: nothing in the static scenery is walkable; agents get no paths.");
        return false;
    }
    return true;
}

void Navigation::drop_layers() { layers_.clear(); }

Navigation::Layer* Navigation::layer_for(float radius, float height) {
    // Both sizes must match: radii 0.5 and 0.5004 share a mesh at equal height, 0.5 and 0.502 do
    // not.
    for (auto& l : layers_)
        if (std::fabs(l->radius - radius) < kSizeTolerance && std::fabs(l->height - height) < kSizeTolerance)
            return l.get();
    if (layers_.size() >= kMaxLayers) {
        Layer* best = nullptr;
        float best_d = INFINITY;
        for (auto& l : layers_) {
            // Closeness is the sum of both differences. For radius 0.6 and height 2.0, a layer of
            // 0.5 and 2.0 scores 0.1 and beats one of 0.6 and 1.5, which scores 0.5. Paths then
            // keep the clearance of the chosen layer, not of the agent.
            const float d = std::fabs(l->radius - radius) + std::fabs(l->height - height);
            if (d < best_d) best_d = d, best = l.get();
        }
        return best;
    }
    auto layer = std::make_unique<Layer>();
    layer->radius = radius;
    layer->height = height;
    layer->mesh.set_warning_sink([this](const std::string& s) { world_.log().warning(s); });
    // Obstacles go in before the bake, which carves them as part of it.
    for (const Registered& r : obstacles_)
        if (r.carve) carve_into(*layer, r.handle, *r.carve);
    if (!geometry_.empty()) {
        NavSettings s = settings_;
        s.agent_radius = radius;
        s.agent_height = height;
        layer->mesh.build(geometry_.vertices, geometry_.indices, s);
    }
    // Recorded after the bake so that apply_changes does not count it again; the increment below
    // already announces the new mesh.
    layer->seen_revision = layer->mesh.revision();
    layers_.push_back(std::move(layer));
    ++revision_;
    return layers_.back().get();
}

const NavMesh* Navigation::mesh(float agent_radius, float agent_height) {
    ensure_built();
    // Must precede layer_for: a mesh baked there copies its carves from the obstacle list, which
    // this brings up to date. The returned pointer stays good until the layers are dropped; adding
    // layers does not move existing ones.
    apply_changes();
    if (geometry_.empty()) return nullptr;
    Layer* l = layer_for(agent_radius, agent_height);
    return l && !l->mesh.empty() ? &l->mesh : nullptr;
}

NavPath Navigation::find_path(Vec3 from, Vec3 to, float agent_radius, float agent_height) {
    // Checked before mesh() so that a bad size takes up none of the limited layers. A radius of 0
    // is accepted, a height of 0 is not.
    if (!std::isfinite(agent_radius) || agent_radius < 0 || !std::isfinite(agent_height) || agent_height <= 0) {
        // Agents ask again every frame while their path is invalid: say it once.
        if (!warned_bad_size_)
            world_.log().warning("Navigation: an agent with radius " + std::to_string(agent_radius) + " and height " +
                                 std::to_string(agent_height) + " cannot have paths.");
        warned_bad_size_ = true;
        return {};
    }
    const NavMesh* m = mesh(agent_radius, agent_height);
    return m ? m->find_path(from, to) : NavPath{};
}

std::optional<Vec3> Navigation::nearest_point(Vec3 p, float agent_radius, float agent_height) {
    const NavMesh* m = mesh(agent_radius, agent_height);
    return m ? m->nearest_point(p) : std::nullopt;
}

uint32_t Navigation::register_obstacle(NavObstacle& obstacle) {
    const uint32_t h = next_handle_++;
    // Starts without a carve; the obstacle's own refresh decides when to set one.
    obstacles_.push_back(Registered{h, Ref<NavObstacle>(&obstacle), std::nullopt});
    return h;
}

void Navigation::unregister_obstacle(uint32_t handle) {
    // Erasing the entry alone would leave its cut in the meshes with nothing left to remove it.
    clear_carve(handle);
    std::erase_if(obstacles_, [&](const Registered& r) { return r.handle == handle; });
}

void Navigation::carve_into(Layer& layer, uint32_t handle, const Carve& c) {
    for (auto& [h, id] : layer.ids)
        if (h == handle) {
            layer.mesh.move_obstacle(id, c.center, c.half, c.yaw);
            return;
        }
    const ObstacleId id = layer.mesh.add_box_obstacle(c.center, c.half, c.yaw);
    // A refused box is not recorded, so the next set_carve for this handle tries to add it again
    // instead of moving it.
    if (id) layer.ids.emplace_back(handle, id);
}

void Navigation::set_carve(uint32_t handle, const Carve& carve) {
    for (Registered& r : obstacles_)
        if (r.handle == handle) {
            // Stored even when no mesh exists yet, so that layer_for can carve it into meshes
            // baked later.
            r.carve = carve;
            for (auto& l : layers_) carve_into(*l, handle, carve);
            return;
        }
}

void Navigation::clear_carve(uint32_t handle) {
    for (Registered& r : obstacles_)
        if (r.handle == handle) r.carve.reset();
    for (auto& l : layers_) {
        for (auto it = l->ids.begin(); it != l->ids.end(); ++it)
            if (it->first == handle) {
                l->mesh.remove_obstacle(it->second);
                l->ids.erase(it);
                // carve_into keeps at most one entry per handle, so the search can end here; the
                // erase has also invalidated the iterator.
                break;
            }
    }
}

void Navigation::apply_changes() {
    // Refreshing an obstacle never queries paths, but guard anyway: a nested pass would walk the list
    // while it is being changed.
    if (polling_) return;
    polling_ = true;
    const double now = world_.time().now();
    for (size_t i = 0; i < obstacles_.size();) {
        if (NavObstacle* o = obstacles_[i].obstacle.get()) {
            o->refresh(now);
            ++i;
        } else {
            // Gone without being disabled (it cannot happen through the world, but never leave a hole).
            const uint32_t h = obstacles_[i].handle;
            clear_carve(h);
            // The index stays put, because the erase moves the next obstacle into this slot.
            obstacles_.erase(obstacles_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (auto& l : layers_) {
        if (l->mesh.has_pending_changes()) l->mesh.update();
        // Comparing revisions, not just the pending flag, keeps agents from planning again after
        // an update that left the polygons alone.
        if (l->mesh.revision() != l->seen_revision) {
            l->seen_revision = l->mesh.revision();
            ++revision_;
        }
    }
    polling_ = false;
}

bool Navigation::has_pending_changes() const {
    // Covers only changes already handed to a mesh; an obstacle that moved since its last refresh
    // does not show here.
    for (const auto& l : layers_)
        if (l->mesh.has_pending_changes()) return true;
    return false;
}

void Navigation::late_frame() { apply_changes(); }

void Navigation::end_of_frame() { apply_changes(); }

void Navigation::before_clear() {
    // A new scene brings new scenery; its first query bakes again.
    drop_layers();
    geometry_ = {};
    attempted_ = false;
    ++revision_;
}

}  // namespace tg

#include "platform/nav/nav_agent.h"

#include <algorithm>

#include "platform/nav/navigation.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(NavAgent, "NavAgent") {
    t.field("radius", &NavAgent::radius);
    t.field("height", &NavAgent::height);
}

namespace {
// How far the object may move before its path is planned again from where it now is: far enough to
// keep planning rare, near enough that the second corner never falls far behind it.
float replan_distance(float radius) { return std::clamp(radius * 0.5f, 0.1f, 1.0f); }
}  // namespace

bool NavAgent::set_destination(Vec3 target) {
    if (!is_finite(target)) {
        world().log().warning("NavAgent on '" + object().name() + "': a destination that is not finite was ignored.");
        return false;
    }
    destination_ = target;
    has_destination_ = true;
    plan();
    return path_.status != PathStatus::Invalid;
}

void NavAgent::reset_path() {
    has_destination_ = false;
    path_ = {};
}

void NavAgent::plan() const {
    Navigation& nav = world().subsystem<Navigation>();
    planned_from_ = object().position();
    path_ = nav.find_path(planned_from_, destination_, radius, height);
    // Read after the query: the query itself may have applied carving changes.
    planned_revision_ = nav.revision();
}

void NavAgent::refresh() const {
    if (!has_destination_) return;
    const Navigation* nav = world().find_subsystem<Navigation>();
    const bool stale = !nav || nav->revision() != planned_revision_ || nav->has_pending_changes();
    if (stale || distance(object().position(), planned_from_) > replan_distance(radius)) plan();
}

PathStatus NavAgent::path_status() const {
    refresh();
    return path_.status;
}

const std::vector<Vec3>& NavAgent::corners() const {
    refresh();
    return path_.corners;
}

}  // namespace tg

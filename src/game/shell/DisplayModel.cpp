#include "game/shell/DisplayModel.h"

#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

namespace {
bool is_vehicle_component(const Component& c) {
    const std::string& n = c.type().name();
    return n.size() > 3 && n.compare(n.size() - 3, 3, "_CS") == 0;
}
}  // namespace

void DisplayModel::on_create() {
    // Parents are created before their children, so the vehicle's own components and its physics are
    // gone before any of them wakes up: a model on display is turned as one piece by its transform,
    // and bodies, joints or a drive would only fight that.
    std::vector<Ref<Component>> removed;
    object().visit_subtree(true, [&](const GameObject& o) {
        for (Component* c : o.components()) {
            if (c == this) continue;
            if (dynamic_cast<RigidBody*>(c) || dynamic_cast<Joint*>(c) || dynamic_cast<Collider*>(c) ||
                is_vehicle_component(*c))
                removed.emplace_back(c);
        }
        return true;
    });
    for (auto& r : removed)
        if (Component* c = r.get()) world().destroy_now(*c);
}

TG_COMPONENT(DisplayModel, "DisplayModel") { t.field("vehicle", &DisplayModel::vehicle); }

}  // namespace tg

#include "game/ai/AI_Hand_CS.h"

#include "game/ai/AI_CS.h"
#include "game/ai/AI_Profile.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/physics/collider.h"
#include "platform/world/world.h"

namespace tg {

void AI_Hand_CS::on_start() {
    object().set_layer(layer::kSensor);  // ignored by every ray of the game
    // The renderer lives in a module the game logic does not link; it is found by its type name.
    if (const ComponentType* type = find_component_type("MeshRenderer"))
        if (Component* renderer = object().get(*type)) renderer->set_enabled(false);
    if (auto* collider = object().get<Collider>()) collider->is_trigger = true;
}

void AI_Hand_CS::on_trigger_stay(Collider& other) {
    if (isTouching || !other.attached_rigidbody()) return;
    GameObject& root = other.object().root();
    if (root.tag() == "Finish") return;
    // The sensor hangs below its own hull; the vehicle's own wheels and tracks are no obstacle.
    if (&root == &object().root()) return;
    Is_Working = true;
    isTouching = true;
    touchCollider = &other;
}

void AI_Hand_CS::on_trigger_exit(Collider&) { isTouching = false; }

void AI_Hand_CS::on_update() {
    const AI_Profile::Scope timing;
    if (!Is_Working) return;
    const float dt = world().time().delta();
    if (isTouching) {
        if (!touchCollider) {
            isTouching = false;
            return;
        }
        touchCount += dt;
        AI_CS* ai = aiScript.get();
        if (ai && touchCount > ai->Stuck_Count) {
            touchCount = 0;
            ai->Escape_Stuck();
        }
    } else {
        touchCount -= dt;
        if (touchCount < 0) {
            touchCount = 0;
            Is_Working = false;
        }
    }
}

TG_COMPONENT(AI_Hand_CS, "AI_Hand_CS") {
    t.field("Is_Working", &AI_Hand_CS::Is_Working);
    t.handler<&AI_Hand_CS::Get_AI>(msg::Get_AI);
}

}  // namespace tg

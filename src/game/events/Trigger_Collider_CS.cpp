#include "game/events/Trigger_Collider_CS.h"

#include "game/events/Event_Controller_CS.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/world/game_object.h"

namespace tg {

void Trigger_Collider_CS::on_create() {
    // The sensor layer keeps the volume out of every aiming, shell and sight ray.
    object().set_layer(layer::kSensor);
    for (Collider* c : object().get_all<Collider>()) c->is_trigger = true;
    if (auto* r = object().get<MeshRenderer>()) r->set_enabled(false);
}

void Trigger_Collider_CS::on_trigger_enter(Collider& other) {
    GameObject& o = other.object();
    if (o.layer() != layer::kBody) return;
    Ref<GameObject> root(&o.root());
    // An event's action may destroy events or this volume; the handles tell.
    const size_t n = eventScripts.size();
    for (size_t i = 0; i < n && i < eventScripts.size(); ++i) {
        Event_Controller_CS* e = eventScripts[i].get();
        if (!e || !root) continue;
        e->Detect_Collider(root.get());
    }
}

void Trigger_Collider_CS::Get_Event_Controller(Event_Controller_CS* eventScript) {
    eventScripts.emplace_back(eventScript);
}

TG_COMPONENT(Trigger_Collider_CS, "Trigger_Collider_CS") {}

}  // namespace tg

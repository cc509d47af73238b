/*
 * Swaps a touching object tagged "snow" for the carried load; while that load is active in the
 * hierarchy, further lumps stay as they are.
 */
#include "game/shell/loadIce.h"

#include "platform/physics/collider.h"
#include "platform/world/world.h"

namespace tg {

void loadIce::on_trigger_enter(Collider& other) {
    GameObject* load = handSnow.get();
    if (!load || !other.object().compare_tag("snow") || load->active_in_hierarchy()) return;
    other.object().set_active(false);
    load->set_active(true);
}

TG_COMPONENT(loadIce, "loadIce") { t.field("handSnow", &loadIce::handSnow); }

}  // namespace tg

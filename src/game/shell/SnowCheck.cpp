/*
 * Starts a timed handover when the object named "P45" enters the trigger, then switches a fixed
 * set of scene objects on or off together.
 */
#include "game/shell/SnowCheck.h"

#include "platform/physics/collider.h"
#include "platform/world/world.h"

namespace tg {

namespace {
// An unset or vanished reference is skipped, so the remaining switches still happen.
void set_active(const Ref<GameObject>& o, bool active) {
    if (GameObject* g = o.get()) g->set_active(active);
}
}  // namespace

void SnowCheck::on_trigger_enter(Collider& other) {
    if (other.object().name() != "P45") return;
    world().log().info("in");
    start_routine("fader");
}

Routine SnowCheck::fader() {
    // The states below are fixed values, not toggles, so running this again after another entry
    // asks for the same result.
    co_await wait_seconds(3);
    set_active(carcontrol, true);
    set_active(truckcontrol, false);
    set_active(truck2, true);
    set_active(snowinroad, true);
    set_active(doorbutton, false);
    set_active(nextstop, true);
    set_active(truck, false);
}

TG_COMPONENT(SnowCheck, "SnowCheck") {
    using S = SnowCheck;
    t.field("truck", &S::truck);
    t.field("snowinroad", &S::snowinroad);
    t.field("doorbutton", &S::doorbutton);
    t.field("carcontrol", &S::carcontrol);
    t.field("truckcontrol", &S::truckcontrol);
    t.field("nextstop", &S::nextstop);
    t.field("truck2", &S::truck2);
    t.handler<&S::fader>("fader");
}

}  // namespace tg

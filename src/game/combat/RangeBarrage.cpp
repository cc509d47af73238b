/*
 * Cycles an artillery battery through a list of targets on a timer. Start launches the routine
 * only with a battery and at least one target; the routine ends when the battery is gone.
 */
#include "game/combat/RangeBarrage.h"

#include <cmath>

#include "game/combat/Artillery_Fire_CS.h"
#include "platform/world/world.h"

namespace tg {

void RangeBarrage::on_start() {
    if (!Battery || Targets.empty()) {
        world().log().warning("RangeBarrage on '" + object().path() + "' has no battery or no targets; it stays idle.");
        return;
    }
    start_routine(Order_Barrages(), "Order_Barrages");
}

Routine RangeBarrage::Order_Barrages() {
    co_await wait_seconds(First_Delay);
    const float every = std::isfinite(Interval) && Interval > 0 ? Interval : 1.0f;
    // With three targets the index runs 0, 1, 2, 0. Targets must stay non-empty, as its size is
    // the divisor.
    for (size_t next = 0;; next = (next + 1) % Targets.size()) {
        Artillery_Fire_CS* battery = Battery.get();
        if (!battery) co_return;
        // A target that is gone draws no fire but still uses up its turn.
        if (GameObject* target = Targets[next].get()) battery->Fire(target, Shells);
        co_await wait_seconds(every);
    }
}

TG_COMPONENT(RangeBarrage, "RangeBarrage") {
    t.field("Battery", &RangeBarrage::Battery);
    t.field("Targets", &RangeBarrage::Targets);
    t.field("Shells", &RangeBarrage::Shells);
    t.field("First_Delay", &RangeBarrage::First_Delay);
    t.field("Interval", &RangeBarrage::Interval);
}

}  // namespace tg

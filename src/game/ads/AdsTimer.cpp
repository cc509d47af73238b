/*
 * Runs a repeating countdown to the ad panel: `on_update` adds up frame time, and `ResetAds`
 * closes the panel and starts the count over.
 */
#include "game/ads/AdsTimer.h"

#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {

namespace {
void set_active(const Ref<GameObject>& o, bool active) {
    if (GameObject* g = o.get()) g->set_active(active);
}
}  // namespace

void AdsTimer::on_update() {
    if (Timer < AdsTime) Timer += world().time().delta();
    // With `AdsTime` at 60 the text appears once the count passes 58, and the panel replaces it at
    // 60.
    if (Timer > AdsTime - 2) set_active(AdsLoadingText, true);
    if (Timer >= AdsTime) {
        set_active(AdsLoadingText, false);
        set_active(AdsTimePanel, true);
        Timer = 0;
        world().log().info("AdsTime");
    }
}

void AdsTimer::ResetAds() {
    set_active(AdsTimePanel, false);
    set_active(AdsLoadingText, false);
    // Sets normal speed again, whatever the time scale was while the panel was open.
    world().time().set_scale(1);
    Timer = 0;
}

void AdsTimer::ReturnToHome() { load_scene(world(), "0"); }

TG_COMPONENT(AdsTimer, "AdsTimer") {
    t.field("AdsTimePanel", &AdsTimer::AdsTimePanel);
    t.field("AdsLoadingText", &AdsTimer::AdsLoadingText);
    t.field("AdsTime", &AdsTimer::AdsTime);
    t.handler<&AdsTimer::ResetAds>("ResetAds");
    t.handler<&AdsTimer::ReturnToHome>("ReturnToHome");
}

}  // namespace tg

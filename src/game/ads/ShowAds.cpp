#include "game/ads/ShowAds.h"

#include "game/ads/AdsManager.h"
#include "platform/world/world.h"

namespace tg {

void ShowAds::on_start() {
    ShowButton = object().get<Button>();
    Button* button = ShowButton.get();
    if (!button) {
        world().log().warning("ShowAds needs a Button on " + object().name());
        return;
    }
    World* w = &world();
    // Without an ad manager in the scene the button does nothing.
    button->on_click.push_back([w] {
        if (AdsManager* m = AdsManager::instance(*w)) m->ShowInterstitialAd();
    });
}

TG_COMPONENT(ShowAds, "ShowAds") {}

}  // namespace tg

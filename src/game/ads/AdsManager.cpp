/*
 * Connects the scene's ad controls to the ad SDK and logs what happens. At creation the manager
 * enters itself in `AdsInstance`; at start it initializes the SDK and asks for an interstitial,
 * while the banner waits for the initialization callback. Each request hands the SDK a callback
 * that stores the loaded ad and subscribes to its events, and the show methods work on that stored
 * ad. Callbacks hold a `Ref` and check it when they run, since the manager can be gone by then.
 */
#include "game/ads/AdsManager.h"

#include <cinttypes>
#include <cstdio>

#include "platform/world/world.h"

namespace tg {

namespace {
std::string paid_status(const std::string& what, const ads::AdValue& value) {
    return what + " (currency: " + value.currency_code + ", value: " + std::to_string(value.value);
}

// The default decimal text of a reward amount: no trailing zeros.
std::string decimal(double v) {
    // Fifteen significant digits hide binary rounding, and `g` drops trailing zeros: 10.0 gives
    // `10` and 0.1 gives `0.1`, where `std::to_string` would give `10.000000`.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}
}  // namespace

ads::MobileAds& AdsManager::sdk() const { return world().subsystem<ads::MobileAds>(); }

// Null in two cases: the world has no `AdsInstance`, or the instance's reference is empty. Callers
// have to test the result.
AdsManager* AdsManager::instance(World& world) {
    if (auto* slot = world.find_subsystem<AdsInstance>()) return slot->manager.get();
    return nullptr;
}

// If a second manager is created in the same world, it takes over the slot.
void AdsManager::on_create() { world().subsystem<AdsInstance>().manager = Ref<AdsManager>(this); }

void AdsManager::on_start() {
    sdk().set_request_configuration(ads::RequestConfiguration{-1});
    Ref<AdsManager> self(this);
    sdk().initialize([self](const ads::InitializationStatus& status) {
        if (AdsManager* m = self.get()) m->HandleInitCompleteAction(status);
    });
    // Requested without waiting for the initialization callback above, unlike the banner.
    RequestAndLoadInterstitialAd();
}

void AdsManager::on_destroy() {
    // The manager ends with its scene; what it loaded goes with it.
    if (bannerView) bannerView->destroy();
    if (interstitialAd) interstitialAd->destroy();
}

ads::AdRequest AdsManager::CreateAdRequest() const { return ads::AdRequest{{Keyword}}; }

void AdsManager::HandleInitCompleteAction(const ads::InitializationStatus&) {
    world().log().info("Initialization complete.");
    Ref<AdsManager> self(this);
    // The banner is requested from the main thread and not from within the SDK's callback. The
    // reference is checked again there, because the manager may end between posting and running.
    sdk().run_on_main_thread([self] {
        if (AdsManager* m = self.get()) m->RequestBannerAd();
    });
}

void AdsManager::PrintStatus(const std::string& message) {
    sdk().run_on_main_thread([] {});
    world().log().info(message);
}

// Replaces the banner: the old one is destroyed first, so repeated requests do not pile up banners
// on the screen.
void AdsManager::RequestBannerAd() {
    PrintStatus("Requesting Banner ad.");
    if (bannerView) bannerView->destroy();
    bannerView = sdk().create_banner(BannerKey, ads::AdSize::standard_banner(), ads::AdPosition::Top);
    Ref<AdsManager> self(this);
    // Each handler below keeps its own copy of this closure and with it the `Ref`, so an event
    // that arrives after the manager is gone does nothing.
    auto status = [self](std::string text) {
        if (AdsManager* m = self.get()) m->PrintStatus(text);
    };
    ads::BannerEvents& e = bannerView->events;
    e.loaded = [status] { status("Banner ad loaded."); };
    e.load_failed = [status](const ads::AdError& error) {
        status("Banner ad failed to load with error: " + ads::error_message(error));
    };
    e.opened = [status] { status("Banner ad opening."); };
    e.closed = [status] { status("Banner ad closed."); };
    e.paid = [status](const ads::AdValue& v) { status(paid_status("Banner ad received a paid event.", v)); };
    // Loading comes after the handlers are set, so an event raised during the load already finds
    // its handler.
    bannerView->load(CreateAdRequest());
}

void AdsManager::DestroyBannerAd() {
    if (!bannerView) return;
    bannerView->destroy();
    // Dropping the pointer makes a second call do nothing and lets `banner()` report that there is
    // none.
    bannerView.reset();
}

// Assigns the handlers, replacing earlier ones on the same ad, so it is to be called once for each
// newly loaded ad. With `what` as "Rewarded ad", opening logs "Rewarded ad opening."
void AdsManager::subscribe(ads::FullScreenEvents& e, const std::string& what) {
    Ref<AdsManager> self(this);
    auto status = [self](std::string text) {
        if (AdsManager* m = self.get()) m->PrintStatus(text);
    };
    // `what` is captured by copy: callers pass a literal, whose temporary string is gone by the
    // time an event fires.
    e.opened = [status, what] { status(what + " opening."); };
    e.closed = [status, what] { status(what + " closed."); };
    e.impression = [status, what] { status(what + " recorded an impression."); };
    e.clicked = [status, what] { status(what + " recorded a click."); };
    e.failed_to_show = [status, what](const ads::AdError& error) {
        status(what + " failed to show with error: " + ads::error_message(error));
    };
    e.paid = [status, what](const ads::AdValue& v) { status(paid_status(what + " received a paid event.", v)); };
}

// The old ad is given up at once, not when the new one arrives. Until the load succeeds, and also
// after a failed load, `ShowInterstitialAd` reports that none is ready.
void AdsManager::RequestAndLoadInterstitialAd() {
    PrintStatus("Requesting Interstitial ad.");
    if (interstitialAd) {
        interstitialAd->destroy();
        interstitialAd.reset();
    }
    Ref<AdsManager> self(this);
    sdk().load_interstitial(
        InterstitialAdsKey, CreateAdRequest(),
        [self](std::shared_ptr<ads::InterstitialAd> ad, std::optional<ads::AdError> error) {
            AdsManager* m = self.get();
            if (!m) return;
            // The error is looked at before the ad, and a result with neither is still reported as
            // a failure. Past both tests `ad` is not null.
            if (error)
                return m->PrintStatus("Interstitial ad failed to load with error: " + ads::error_message(*error));
            if (!ad) return m->PrintStatus("Interstitial ad failed to load.");
            m->PrintStatus("Interstitial ad loaded.");
            m->interstitialAd = ad;
            m->subscribe(ad->events, "Interstitial ad");
        });
}

void AdsManager::ShowInterstitialAd() {
    // Having an ad is not enough, the ad itself must also agree to be shown. Otherwise the request
    // is only logged; it does not start a load.
    if (interstitialAd && interstitialAd->can_show())
        interstitialAd->show();
    else
        PrintStatus("Interstitial ad is not ready yet.");
}

void AdsManager::DestroyInterstitialAd() {
    if (!interstitialAd) return;
    interstitialAd->destroy();
    interstitialAd.reset();
}

// Unlike the interstitial, an earlier rewarded ad stays stored until a new one has loaded, so a
// failed load leaves it in place.
void AdsManager::RequestAndLoadRewardedAd() {
    PrintStatus("Requesting Rewarded ad.");
    Ref<AdsManager> self(this);
    sdk().load_rewarded(
        RewardedKey, CreateAdRequest(), [self](std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::AdError> error) {
            AdsManager* m = self.get();
            if (!m) return;
            if (error) return m->PrintStatus("Rewarded ad failed to load with error: " + ads::error_message(*error));
            if (!ad) return m->PrintStatus("Rewarded ad failed to load.");
            m->PrintStatus("Rewarded ad loaded.");
            m->rewardedAd = ad;
            m->subscribe(ad->events, "Rewarded ad");
        });
}

void AdsManager::ShowRewardedAd() {
    if (!rewardedAd) return PrintStatus("Rewarded ad is not ready yet.");
    Ref<AdsManager> self(this);
    // The callback reports the amount in the log and does nothing else with it; a grant to the
    // player would be added here.
    rewardedAd->show([self](const ads::Reward& reward) {
        if (AdsManager* m = self.get()) m->PrintStatus("Rewarded ad granted a reward: " + decimal(reward.amount));
    });
}

// Works as `RequestAndLoadRewardedAd` does, with its own ad unit and its own stored ad: the two
// kinds do not replace each other.
void AdsManager::RequestAndLoadRewardedInterstitialAd() {
    PrintStatus("Requesting Rewarded Interstitial ad.");
    Ref<AdsManager> self(this);
    sdk().load_rewarded_interstitial(
        RewardedInterstitialKey, CreateAdRequest(),
        [self](std::shared_ptr<ads::RewardedInterstitialAd> ad, std::optional<ads::AdError> error) {
            AdsManager* m = self.get();
            if (!m) return;
            if (error)
                return m->PrintStatus("Rewarded intersitial ad failed to load with error: " +
                                      ads::error_message(*error));
            if (!ad) return m->PrintStatus("Rewarded intersitial ad failed to load.");
            m->PrintStatus("Rewarded interstitial ad loaded.");
            m->rewardedInterstitialAd = ad;
            m->subscribe(ad->events, "Rewarded intersitial ad");
        });
}

void AdsManager::ShowRewardedInterstitialAd() {
    if (!rewardedInterstitialAd) return PrintStatus("Rewarded Interstitial ad is not ready yet.");
    Ref<AdsManager> self(this);
    // The closure holds the manager's reference and not the ad, so the reward is reported only
    // while the manager lives.
    rewardedInterstitialAd->show([self](const ads::Reward& reward) {
        if (AdsManager* m = self.get())
            m->PrintStatus("Rewarded interstitial granded a reward: " + decimal(reward.amount));
    });
}

void AdsManager::OpenAdInspector() {
    PrintStatus("Opening Ad inspector.");
    Ref<AdsManager> self(this);
    // An empty `error` means success here.
    sdk().open_ad_inspector([self](std::optional<ads::AdError> error) {
        AdsManager* m = self.get();
        if (!m) return;
        if (error)
            m->PrintStatus("Ad inspector failed to open with error: " + ads::error_text(*error));
        else
            m->PrintStatus("Ad inspector opened successfully.");
    });
}

// The strings are the registered names and are independent of the C++ identifiers; renaming a
// member leaves them alone as long as they are not edited too.
TG_COMPONENT(AdsManager, "AdsManager") {
    using A = AdsManager;
    t.field("BannerKey", &A::BannerKey);
    t.field("InterstitialAdsKey", &A::InterstitialAdsKey);
    t.field("RewardedKey", &A::RewardedKey);
    t.field("RewardedInterstitialKey", &A::RewardedInterstitialKey);
    t.field("Keyword", &A::Keyword);
    t.handler<&A::RequestBannerAd>("RequestBannerAd");
    t.handler<&A::DestroyBannerAd>("DestroyBannerAd");
    t.handler<&A::RequestAndLoadInterstitialAd>("RequestAndLoadInterstitialAd");
    t.handler<&A::ShowInterstitialAd>("ShowInterstitialAd");
    t.handler<&A::DestroyInterstitialAd>("DestroyInterstitialAd");
    t.handler<&A::RequestAndLoadRewardedAd>("RequestAndLoadRewardedAd");
    t.handler<&A::ShowRewardedAd>("ShowRewardedAd");
    t.handler<&A::RequestAndLoadRewardedInterstitialAd>("RequestAndLoadRewardedInterstitialAd");
    t.handler<&A::ShowRewardedInterstitialAd>("ShowRewardedInterstitialAd");
    t.handler<&A::OpenAdInspector>("OpenAdInspector");
}

}  // namespace tg

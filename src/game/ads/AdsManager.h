#pragma once
// Shows advertisements through the engine's advertising layer: keeps one banner at the top of the
// screen once the SDK is ready, loads an interstitial at start and shows it on request, loads and
// shows rewarded and rewarded-interstitial ads, opens the ad inspector, and reports every step as a
// status text in the debug log.
#include <memory>
#include <string>

#include "platform/ads/mobile_ads.h"
#include "platform/world/component.h"
#include "platform/world/subsystem.h"

namespace tg {

class AdsManager : public Component {
public:
    // The ad units of the simulated network's test mode; a release build sets its own in the scene.
    std::string BannerKey = "sim-test/banner";
    std::string InterstitialAdsKey = "sim-test/interstitial";
    std::string RewardedKey = "sim-test/rewarded";
    std::string RewardedInterstitialKey = "sim-test/rewarded-interstitial";
    std::string Keyword = "tank game";

    void on_create() override;
    void on_start() override;
    void on_destroy() override;

    void RequestBannerAd();
    void DestroyBannerAd();
    void RequestAndLoadInterstitialAd();
    void ShowInterstitialAd();
    void DestroyInterstitialAd();
    void RequestAndLoadRewardedAd();
    void ShowRewardedAd();
    void RequestAndLoadRewardedInterstitialAd();
    void ShowRewardedInterstitialAd();
    void OpenAdInspector();

    // The scene's ad manager, for controls that have no link to it; null when there is none.
    static AdsManager* instance(World& world);

    const std::shared_ptr<ads::BannerView>& banner() const { return bannerView; }
    const std::shared_ptr<ads::InterstitialAd>& interstitial() const { return interstitialAd; }
    const std::shared_ptr<ads::RewardedAd>& rewarded() const { return rewardedAd; }
    const std::shared_ptr<ads::RewardedInterstitialAd>& rewarded_interstitial() const { return rewardedInterstitialAd; }

private:
    ads::MobileAds& sdk() const;
    ads::AdRequest CreateAdRequest() const;
    void HandleInitCompleteAction(const ads::InitializationStatus& status);
    void PrintStatus(const std::string& message);
    // Status texts for the six events of a full-screen ad, named `what` ("Interstitial ad", ...).
    void subscribe(ads::FullScreenEvents& events, const std::string& what);

    std::shared_ptr<ads::BannerView> bannerView;
    std::shared_ptr<ads::InterstitialAd> interstitialAd;
    std::shared_ptr<ads::RewardedAd> rewardedAd;
    std::shared_ptr<ads::RewardedInterstitialAd> rewardedInterstitialAd;
};

// Where the world keeps its ad manager: set at the manager's creation, empty once it is gone.
class AdsInstance : public Subsystem {
public:
    explicit AdsInstance(World&) {}
    Ref<AdsManager> manager;
};

}  // namespace tg

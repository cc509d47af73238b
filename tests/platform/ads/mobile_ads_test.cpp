/*
 * Drives the ad service through simulated time, from initialisation and loading to full-screen
 * shows, rewards, the overlay and the inspector. Requests return at once and are answered while
 * frames run, so a test starts something, runs frames and then looks at what its callbacks stored.
 * The fixture owns the world and fixes the load latency, which makes the waiting times in the
 * tests exact. Callbacks capture local variables by reference, so the frames that deliver them
 * have to run before those variables go out of scope.
 */
#include "platform/ads/mobile_ads.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg::ads {
namespace {

constexpr float kFrame = 1.0f / 60;

// Records the events of one full-screen ad as short names.
struct Recorder {
    std::vector<std::string> events;
    // The handlers keep a pointer to this recorder, so it must stay in place and outlive the
    // events it is attached to. A failure carries its code, which lets a test tell one refusal
    // from another.
    void attach(FullScreenEvents& e) {
        e.opened = [this] { events.push_back("opened"); };
        e.closed = [this] { events.push_back("closed"); };
        e.impression = [this] { events.push_back("impression"); };
        e.clicked = [this] { events.push_back("clicked"); };
        e.failed_to_show = [this](const AdError& err) { events.push_back("failed:" + std::to_string(err.code)); };
        e.paid = [this](const AdValue&) { events.push_back("paid"); };
    }
};

class AdsTest : public ::testing::Test {
protected:
    AdsTest() {
        // Equal bounds leave no random spread: a load takes half a second, so 0.4 s is too early
        // and 0.6 s is enough.
        sdk.network().min_latency = sdk.network().max_latency = 0.5f;
        sdk.network().viewer_closes_after = -1;
    }
    // Adding a half rounds to the nearest frame. 0.6 s is 36 frames, and plain truncation could
    // give 35 if the division came out slightly low.
    void run(float seconds) { world.run_frames(int(seconds / kFrame + 0.5f), kFrame); }
    // Returns null if the load failed. The callback writes to a local variable, so the wait here
    // must stay longer than the latency set in the constructor.
    std::shared_ptr<InterstitialAd> load_interstitial() {
        std::shared_ptr<InterstitialAd> out;
        sdk.load_interstitial("unit", AdRequest{{"k"}},
                              [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError>) { out = ad; });
        run(0.6f);
        return out;
    }

    // Declared before sdk, which is taken from it; members are initialised in this order.
    World world{WorldSettings{7, false}};
    MobileAds& sdk = world.subsystem<MobileAds>();
};

TEST_F(AdsTest, InitialisationCompletesOnAWorkerAndMainThreadWorkRunsInALaterFrame) {
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id callback_thread;
    std::thread::id action_thread;
    uint64_t action_frame = 0, callback_frame = 0;
    // The callback runs on another thread and writes to the locals above; they are read only after
    // the frames have run.
    sdk.initialize([&](const InitializationStatus& status) {
        EXPECT_TRUE(status.complete);
        callback_thread = std::this_thread::get_id();
        callback_frame = world.time().frame_count();
        sdk.run_on_main_thread([&] {
            action_thread = std::this_thread::get_id();
            action_frame = world.time().frame_count();
        });
    });
    EXPECT_FALSE(sdk.initialized());
    run(0.1f);
    EXPECT_TRUE(sdk.initialized());
    // A default id belongs to no thread, so this proves that the callback ran before its thread is
    // compared with the main one.
    EXPECT_NE(callback_thread, std::thread::id());
    EXPECT_NE(callback_thread, main);
    EXPECT_EQ(action_thread, main);
    // Strictly greater: work handed over during a frame must not run in that same frame.
    EXPECT_GT(action_frame, callback_frame);
}

TEST_F(AdsTest, LoadCompletesAfterItsLatencyWithTheRequestKeywords) {
    bool done = false;
    sdk.load_interstitial("unit", AdRequest{{"tanks"}},
                          [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> e) {
                              EXPECT_TRUE(ad);
                              EXPECT_FALSE(e);
                              done = true;
                          });
    // The keywords are available as soon as the request is made, before the load is answered.
    EXPECT_EQ(sdk.last_keywords(), std::vector<std::string>{"tanks"});
    run(0.4f);
    EXPECT_FALSE(done);
    run(0.2f);
    EXPECT_TRUE(done);
}

TEST_F(AdsTest, NoFillAndLoadingWhileLoadingAreErrors) {
    std::vector<int> codes;
    auto record = [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> e) {
        EXPECT_FALSE(ad);
        // -1 marks an answer without an error, which would make the comparison below fail.
        codes.push_back(e ? e->code : -1);
    };
    sdk.network().fill_rate = 0;
    sdk.load_interstitial("unit", {}, record);
    sdk.load_interstitial("unit", {}, record);  // the same unit while the first is in flight
    run(1);
    // The second request is answered first, because it is refused without waiting out the latency
    // of the one in flight.
    EXPECT_EQ(codes, (std::vector<int>{error_code::kAlreadyLoading, error_code::kNoFill}));
}

// Follows one ad from its first show to its destruction. Showing it again fails with one code
// after it has closed and with another after it has been destroyed.
TEST_F(AdsTest, AShowRunsItsEventsInOrderAndCannotBeRepeated) {
    auto ad = load_interstitial();
    ASSERT_TRUE(ad);
    Recorder r;
    r.attach(ad->events);
    ASSERT_TRUE(ad->can_show());
    ad->show();
    EXPECT_FALSE(ad->can_show());
    EXPECT_FALSE(ad->destroy()) << "destroying an ad on screen is refused";
    run(0.5f);
    sdk.click_showing_ad();
    // Only half a second has passed since the show. After five more the same call succeeds.
    EXPECT_FALSE(sdk.close_showing_ad()) << "the close button waits for its countdown";
    run(5);
    EXPECT_TRUE(sdk.close_showing_ad());
    ad->show();
    run(0.1f);
    EXPECT_EQ(r.events, (std::vector<std::string>{"opened", "impression", "paid", "clicked", "closed",
                                                  "failed:" + std::to_string(error_code::kAlreadyShown)}));
    // The refused second show leaves the state as it was.
    EXPECT_EQ(ad->state(), FullScreenAd::State::Shown);
    EXPECT_TRUE(ad->destroy());
    ad->show();
    run(0.1f);
    EXPECT_EQ(r.events.back(), "failed:" + std::to_string(error_code::kDestroyed));
}

TEST_F(AdsTest, RewardIsGrantedWhenTheAdRunsToItsEnd) {
    std::shared_ptr<RewardedAd> ad;
    sdk.load_rewarded("r", {}, [&](std::shared_ptr<RewardedAd> a, std::optional<AdError>) { ad = a; });
    run(0.6f);
    ASSERT_TRUE(ad);
    double granted = 0;
    ad->show([&](const Reward& reward) { granted = reward.amount; });
    // Two seconds are too short for the reward; 5.5 s in total are enough.
    run(2);
    EXPECT_EQ(granted, 0);
    run(3.5f);
    EXPECT_EQ(granted, sdk.network().reward_amount);
}

// Checks the overlay through its objects and screen rectangles, and closes the ad by a click at
// the button's position instead of a direct call.
TEST_F(AdsTest, TheOverlayDrawsTheBannerAndTheFullScreenAdWithAWorkingCloseButton) {
    auto banner = sdk.create_banner("b", AdSize::standard_banner(), AdPosition::Top);
    bool loaded = false;
    banner->events.loaded = [&] { loaded = true; };
    banner->load({});
    run(0.6f);
    ASSERT_TRUE(loaded);
    GameObject* strip = world.find("Ads_Overlay/Banner");
    ASSERT_TRUE(strip);
    const Rect r = strip->get<UIRect>()->screen_rect();
    // y grows upwards, so the top edge is at 720. A centre of 640 matches a screen 1280 wide.
    EXPECT_EQ(r.y_max(), 720) << "the banner sits at the top of the screen";
    EXPECT_NEAR(r.center().x, 640, 1);

    auto ad = load_interstitial();
    Recorder rec;
    rec.attach(ad->events);
    ad->show();
    // Runs past the countdown of the close button before looking it up.
    run(5.2f);
    GameObject* close = world.find("Ads_Overlay/FullScreen/Close");
    ASSERT_TRUE(close);
    const Rect c = close->get<UIRect>()->screen_rect();
    world.subsystem<UiSystem>().handle_click(c.center());
    run(0.1f);
    EXPECT_EQ(rec.events.back(), "closed");
    // Only the full-screen part goes away with the ad. The overlay itself is gone once the banner
    // is destroyed too.
    EXPECT_FALSE(world.find("Ads_Overlay/FullScreen"));
    banner->destroy();
    run(0.1f);
    EXPECT_FALSE(world.find("Ads_Overlay"));
}

TEST_F(AdsTest, TheInspectorNeedsInitialisation) {
    // An empty entry means that the inspector closed without an error.
    std::vector<std::optional<AdError>> answers;
    sdk.open_ad_inspector([&](std::optional<AdError> e) { answers.push_back(e); });
    run(0.1f);
    sdk.initialize({});
    run(0.1f);
    sdk.open_ad_inspector([&](std::optional<AdError> e) { answers.push_back(e); });
    EXPECT_TRUE(sdk.inspector_open());
    // The second answer comes only after the inspector has been open for a while, whereas the
    // refusal arrived within 0.1 s.
    run(2.1f);
    // Stops before the list is indexed if an answer is missing.
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->code, error_code::kNotInitialized);
    EXPECT_FALSE(answers[1]);
}

}  // namespace
}  // namespace tg::ads

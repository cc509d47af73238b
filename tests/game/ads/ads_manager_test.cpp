/*
 * Runs the ads manager against the simulated ad network that lives as a subsystem in the same
 * world, and judges it by the log, the network's state and the ads the manager holds. Answers
 * arrive some time after a request, so the tests advance the world by frames between asking and
 * checking. The network's rates and latencies are set before the request they are meant to affect.
 * A separate test covers the timer that opens a panel, and the last one plays random operations,
 * recording the events of each full-screen ad to check their order and that the ads are freed.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/ads/AdsManager.h"
#include "game/ads/AdsTimer.h"
#include "game/ads/ShowAds.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr float kFrame = 1.0f / 60;

class AdsManagerTest : public ::testing::Test {
protected:
    // Equal bounds fix the load latency at 0.5 s, so a run of 0.7 s is enough for a request to be
    // answered. The negative viewer time leaves a shown ad up until a test closes it with
    // close_showing_ad.
    AdsManagerTest() {
        ads::NetworkSettings& n = sdk.network();
        n.min_latency = n.max_latency = 0.5f;
        n.viewer_closes_after = -1;
    }
    // Adds the manager and steps one frame, in which its first requests go out. A network setting
    // that concerns initialisation must be made before this call.
    AdsManager& start() {
        manager = &world.create_object("Ads").add<AdsManager>();
        world.step(kFrame);
        return *manager;
    }
    // Adding a half rounds to the nearest frame: 0.7 s is 42 frames, where plain truncation could
    // give 41 if the float quotient falls just below.
    void run(float seconds) { world.run_frames(int(seconds / kFrame + 0.5f), kFrame); }
    bool logged(const std::string& text) { return world.log().contains(LogLevel::Info, text); }
    int count(const std::string& text) { return world.log().count(LogLevel::Info, text); }

    // The world must stay declared before sdk, which is a reference to a subsystem inside it and
    // is bound in this order.
    World world{WorldSettings{3, false}};
    ads::MobileAds& sdk = world.subsystem<ads::MobileAds>();
    AdsManager* manager = nullptr;
};

TEST_F(AdsManagerTest, StartLoadsTheInterstitialAndTheBannerFollowsInitialisationOnTheMainThread) {
    AdsManager& m = start();
    EXPECT_EQ(sdk.request_configuration().tag_for_child_directed_treatment, -1);
    EXPECT_TRUE(logged("Requesting Interstitial ad."));
    // The second frame completes the initialisation and the third requests the banner, so the
    // steps are taken one at a time to tell the two apart.
    world.step(kFrame);
    EXPECT_TRUE(logged("Initialization complete."));
    EXPECT_FALSE(m.banner()) << "the banner is requested from the main thread in a later frame";
    world.step(kFrame);
    ASSERT_TRUE(m.banner());
    EXPECT_TRUE(logged("Requesting Banner ad."));
    EXPECT_EQ(sdk.last_keywords(), std::vector<std::string>{m.Keyword});
    // The interstitial was requested two frames before the banner; 0.7 s covers the 0.5 s latency
    // of both.
    run(0.7f);
    EXPECT_TRUE(logged("Interstitial ad loaded."));
    EXPECT_TRUE(logged("Banner ad loaded."));
    EXPECT_TRUE(logged("Banner ad received a paid event. (currency: USD, value: 1500"));
}

TEST_F(AdsManagerTest, ShowingBeforeTheLoadReportsNotReadyAndShowsNothing) {
    AdsManager& m = start();
    m.ShowInterstitialAd();
    EXPECT_TRUE(logged("Interstitial ad is not ready yet."));
    EXPECT_FALSE(sdk.showing());
    run(0.7f);
    m.ShowInterstitialAd();
    run(0.2f);
    ASSERT_TRUE(sdk.showing());
    for (const char* s : {"Interstitial ad opening.", "Interstitial ad recorded an impression.",
                          "Interstitial ad received a paid event. (currency: USD, value: 1500"})
        EXPECT_TRUE(logged(s)) << s;
    sdk.click_showing_ad();
    run(5);
    // True means an ad was still up, so neither the click nor the five seconds closed it.
    EXPECT_TRUE(sdk.close_showing_ad());
    EXPECT_TRUE(logged("Interstitial ad recorded a click."));
    EXPECT_TRUE(logged("Interstitial ad closed."));
    // Nothing reloads it.
    m.ShowInterstitialAd();
    // The first of the two reports is from the show before the load, the second from this one: an
    // interstitial that has been shown is used up.
    EXPECT_EQ(count("Interstitial ad is not ready yet."), 2);
}

TEST_F(AdsManagerTest, SecondRequestsReplaceWhatWasThere) {
    AdsManager& m = start();
    run(0.7f);
    // Holding the old ad keeps it alive after the manager lets go of it, so its state can still be
    // read below.
    auto first = m.interstitial();
    ASSERT_TRUE(first);
    m.RequestAndLoadInterstitialAd();
    EXPECT_EQ(first->state(), ads::FullScreenAd::State::Destroyed);
    // The replacement is still loading, so the manager holds no interstitial until the answer
    // comes. A banner differs: its new view is there at once.
    EXPECT_FALSE(m.interstitial());
    auto banner = m.banner();
    ASSERT_TRUE(banner);
    m.RequestBannerAd();
    EXPECT_EQ(banner->state(), ads::BannerView::State::Destroyed);
    // The old banner is still held here, so its address cannot have been reused and a different
    // pointer proves a new view.
    EXPECT_NE(m.banner(), banner);
}

TEST_F(AdsManagerTest, LoadFailuresShowFailuresAndTheInspectorReportTheirTexts) {
    AdsManager& m = start();
    run(0.7f);
    // The network settings are changed on a running manager. With no fill, each request ends in an
    // error with a text.
    sdk.network().fill_rate = 0;
    m.RequestAndLoadRewardedAd();
    m.RequestAndLoadRewardedInterstitialAd();
    m.RequestAndLoadInterstitialAd();
    run(0.7f);
    EXPECT_TRUE(logged("Rewarded ad failed to load with error: No fill."));
    EXPECT_TRUE(logged("Rewarded intersitial ad failed to load with error: No fill."));
    EXPECT_TRUE(logged("Interstitial ad failed to load with error: No fill."));

    sdk.network().fill_rate = 1;
    // Now the network fills the request but answers with neither an ad nor an error text. The log
    // still holds the earlier failures, and the full stop right after "load" tells these lines
    // from them.
    sdk.network().empty_answer_rate = 1;
    m.RequestAndLoadRewardedAd();
    m.RequestAndLoadRewardedInterstitialAd();
    m.RequestAndLoadInterstitialAd();
    run(0.7f);
    EXPECT_TRUE(logged("Rewarded ad failed to load."));
    EXPECT_TRUE(logged("Rewarded intersitial ad failed to load."));
    EXPECT_TRUE(logged("Interstitial ad failed to load."));

    sdk.network().empty_answer_rate = 0;
    // The failed loads left no rewarded ads behind, so both shows have to report that nothing is
    // ready.
    m.ShowRewardedAd();
    m.ShowRewardedInterstitialAd();
    EXPECT_TRUE(logged("Rewarded ad is not ready yet."));
    EXPECT_TRUE(logged("Rewarded Interstitial ad is not ready yet."));
    m.RequestAndLoadRewardedAd();
    m.RequestAndLoadRewardedInterstitialAd();
    run(0.7f);
    EXPECT_TRUE(logged("Rewarded ad loaded."));
    EXPECT_TRUE(logged("Rewarded interstitial ad loaded."));
    m.ShowRewardedAd();
    // The reward is granted while the ad is still up, within 5.5 s of the show, and the ad is
    // closed afterwards so that the next one can be shown.
    run(5.5f);
    EXPECT_TRUE(logged("Rewarded ad granted a reward: 10"));
    sdk.close_showing_ad();
    m.ShowRewardedInterstitialAd();
    run(5.5f);
    EXPECT_TRUE(logged("Rewarded interstitial granded a reward: 10"));
    sdk.close_showing_ad();
    EXPECT_TRUE(logged("Rewarded intersitial ad closed."));

    // Loading still succeeds, as the fill rate is 1 and empty answers are off; the failure comes
    // when the ad is shown.
    sdk.network().show_failure_rate = 1;
    m.RequestAndLoadInterstitialAd();
    run(0.7f);
    m.ShowInterstitialAd();
    run(0.1f);
    EXPECT_TRUE(logged("Interstitial ad failed to show with error: The ad failed to show."));

    m.OpenAdInspector();
    EXPECT_TRUE(logged("Opening Ad inspector."));
    // The opening is logged at once, but its outcome arrives later, within these 2.2 s.
    run(2.2f);
    EXPECT_TRUE(logged("Ad inspector opened successfully."));
}

TEST_F(AdsManagerTest, TheInspectorBeforeInitialisationFails) {
    // Set before start(), which begins the initialisation: with 5 s to go, the inspector is opened
    // well before it completes.
    sdk.network().init_latency = 5;
    AdsManager& m = start();
    m.OpenAdInspector();
    run(0.1f);
    EXPECT_TRUE(
        logged("Ad inspector failed to open with error: Code: 9, Domain: sim.ads, Message: The ad inspector "
               "cannot open before initialisation completes."));
}

TEST_F(AdsManagerTest, TheShowButtonUsesTheScenesManager) {
    start();
    // The interstitial has to be loaded before the click, or the button would find nothing to
    // show.
    run(0.7f);
    GameObject& canvas = world.create_object("Canvas");
    canvas.add<Canvas>();
    GameObject& o = world.create_object("Show", &canvas);
    Button& button = o.add<Button>();
    // The component is given no reference to the manager; it has to find the one in the world by
    // itself.
    o.add<ShowAds>();
    world.step(kFrame);
    button.click();
    run(0.1f);
    EXPECT_TRUE(sdk.showing());
}

TEST(AdsTimerTest, LoadingTextThenPanelAndAnUnsetTimeOpensThePanelEveryFrame) {
    World world{WorldSettings{1, false}};
    GameObject& panel = world.create_object("Panel");
    GameObject& text = world.create_object("Loading");
    panel.set_active(false);
    text.set_active(false);
    auto& timer = world.create_object("Timer").add<AdsTimer>();
    timer.AdsTimePanel = Ref<GameObject>(&panel);
    timer.AdsLoadingText = Ref<GameObject>(&text);
    timer.AdsTime = 10;
    // With AdsTime at 10 the text must appear between 7.8 s and 8.2 s. The 505 frames in all make
    // 10.1 s, by which time the panel has replaced the text and the time has been logged once.
    world.run_frames(390, 0.02f);  // 7.8 s
    EXPECT_FALSE(text.active_self());
    world.run_frames(20, 0.02f);  // 8.2 s
    EXPECT_TRUE(text.active_self());
    EXPECT_FALSE(panel.active_self());
    world.run_frames(95, 0.02f);  // past 10 s
    EXPECT_TRUE(panel.active_self());
    EXPECT_FALSE(text.active_self());
    EXPECT_EQ(world.log().count(LogLevel::Info, "AdsTime"), 1);

    // The scale is moved off 1 so that the check below shows that ResetAds restores it as well as
    // hiding the panel.
    world.time().set_scale(0.5f);
    timer.ResetAds();
    EXPECT_FALSE(panel.active_self());
    EXPECT_EQ(world.time().scale(), 1);

    // With a time of 0 each of the five frames logs again, taking the count from 1 to 6, and the
    // panel that ResetAds hid is open again.
    timer.AdsTime = 0;
    world.run_frames(5, 0.02f);
    EXPECT_EQ(world.log().count(LogLevel::Info, "AdsTime"), 6);
    EXPECT_TRUE(panel.active_self());
}

// Random sequences of the manager's ten operations against random latencies and failures.
TEST(AdsSequences, RandomOperationsNeverCrashLeakOrBreakEventOrder) {
    // Both the world and the choices follow from the seed, and each failure prints it, so a
    // failing sequence can be replayed by running that seed alone.
    for (uint64_t seed = 1; seed <= 10000; ++seed) {
        World world{WorldSettings{seed, false}};
        Random pick(seed * 7919);
        ads::MobileAds& sdk = world.subsystem<ads::MobileAds>();
        ads::NetworkSettings& n = sdk.network();
        n.min_latency = pick.range(0.0f, 0.2f);
        // Adding a draw that is not negative to the minimum keeps the latency range in order.
        n.max_latency = n.min_latency + pick.range(0.0f, 0.5f);
        n.fill_rate = pick.range(0.0f, 1.0f);
        n.show_failure_rate = pick.range(0.0f, 0.5f);
        n.empty_answer_rate = pick.range(0.0f, 0.2f);
        n.close_after = pick.range(0.0f, 0.3f);
        // Some draws fall below zero, and then no viewer closes the ad; the loop after the
        // manager's removal has to end such a show.
        n.viewer_closes_after = pick.range(-0.1f, 0.5f);
        n.inspector_time = 0.1f;
        n.init_latency = pick.range(0.0f, 0.3f);
        AdsManager& m = world.create_object("Ads").add<AdsManager>();

        // Every event each full-screen ad sends, in order.
        std::map<const ads::FullScreenAd*, std::vector<char>> seen;
        // Weak pointers, because a strong one here would keep the ads alive and defeat the final
        // check that they are freed.
        std::vector<std::weak_ptr<ads::FullScreenAd>> ads_seen;
        // Wraps an ad's event handlers so that each event adds a letter to that ad's record. An ad
        // already seen is skipped, as wrapping it twice would record its events twice. The
        // handlers capture the raw pointer: a shared one would make the ad own itself through its
        // own events.
        auto watch = [&](const std::shared_ptr<ads::FullScreenAd>& ad) {
            if (!ad || seen.count(ad.get())) return;
            seen[ad.get()];
            ads_seen.push_back(ad);
            ads::FullScreenEvents& e = ad->events;
            const ads::FullScreenAd* key = ad.get();
            auto chain = [&seen, key](std::function<void()>& f, char c) {
                // The handler in place is copied before it is replaced and is called after
                // recording, so the manager still gets its events. It may be empty, and calling an
                // empty std::function throws.
                f = [&seen, key, c, old = f] {
                    seen[key].push_back(c);
                    if (old) old();
                };
            };
            chain(e.opened, 'o');
            chain(e.closed, 'c');
            chain(e.impression, 'i');
            chain(e.clicked, 'k');
            e.failed_to_show = [&seen, key, old = e.failed_to_show](const ads::AdError& err) {
                seen[key].push_back('f');
                if (old) old(err);
            };
            e.paid = [&seen, key, old = e.paid](const ads::AdValue& v) {
                seen[key].push_back('p');
                if (old) old(v);
            };
        };
        for (int step = 0; step < 25; ++step) {
            switch (pick.range(0, 12)) {
                case 0: m.RequestBannerAd(); break;
                case 1: m.DestroyBannerAd(); break;
                case 2: m.RequestAndLoadInterstitialAd(); break;
                case 3: m.ShowInterstitialAd(); break;
                case 4: m.DestroyInterstitialAd(); break;
                case 5: m.RequestAndLoadRewardedAd(); break;
                case 6: m.ShowRewardedAd(); break;
                case 7: m.RequestAndLoadRewardedInterstitialAd(); break;
                case 8: m.ShowRewardedInterstitialAd(); break;
                case 9: m.OpenAdInspector(); break;
                case 10: sdk.click_showing_ad(); break;
                case 11: sdk.close_showing_ad(); break;
            }
            // Zero frames is a possible draw, so operations can also follow each other within one
            // frame, before any answer has arrived.
            world.run_frames(pick.range(0, 8), 1.0f / 30);
            watch(m.interstitial());
            watch(m.rewarded());
            watch(m.rewarded_interstitial());
        }
        // The manager goes while loads or shows may still be under way. The 40 frames are 1.33 s,
        // longer than the longest latency of 0.7 s or viewer time of 0.5 s that can be drawn.
        if (world.find("Ads")) world.destroy_now(*world.find("Ads"));
        world.run_frames(40, 1.0f / 30);  // every show ends (a viewer or the close countdown)
        // A close may not take effect until the ad's countdown is over, so each attempt is
        // followed by a frame that lets time pass.
        while (sdk.showing()) {
            sdk.close_showing_ad();
            world.step(1.0f / 30);
        }
        for (auto& [ad, events] : seen) {
            // At most one opening; impressions, payments and clicks only while open; one closing for
            // an opening. A show of an ad that is already up or used fails without a second opening.
            const std::string s(events.begin(), events.end());
            // The record "oipkc" passes, with the opening at 0, the closing at 4 and the rest
            // between. "oifc" passes too, as a refused second show may come anywhere, while "ocp"
            // fails for a payment after the closing.
            const size_t o = s.find('o');
            ASSERT_LE(std::count(s.begin(), s.end(), 'o'), 1) << "seed " << seed << ": " << s;
            ASSERT_EQ(std::count(s.begin(), s.end(), 'c'), o == std::string::npos ? 0 : 1)
                << "seed " << seed << ": " << s;
            if (o != std::string::npos) {
                const size_t c = s.find('c');
                for (size_t i = 0; i < s.size(); ++i) {
                    if (s[i] == 'i' || s[i] == 'p' || s[i] == 'k') {
                        ASSERT_TRUE(i > o && i < c) << "seed " << seed << ": " << s;
                    }
                }
            } else {
                // An ad that never opened may have no events or refused shows alone, so "" and
                // "ff" pass.
                ASSERT_EQ(s.find_first_not_of('f'), std::string::npos) << "seed " << seed << ": " << s;
            }
        }
        // With the manager gone nothing holds the ads any more: every one of them is freed.
        for (auto& w : ads_seen) ASSERT_TRUE(w.expired()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace tg

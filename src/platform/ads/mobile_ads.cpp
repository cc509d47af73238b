/*
 * Plays out the ad network on its own clock, now_. Loads, shows and initialisation queue their
 * outcomes, and begin_frame delivers them in order of due time, moving ads and banners through
 * their states; draw_overlay then turns those states into panels whose buttons call back into the
 * SDK. Callers own the ads and banners, because the registries here hold weak pointers; only
 * showing_ keeps an ad alive, while it is on screen.
 */
#include "platform/ads/mobile_ads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/render/renderer.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg::ads {

const std::string& error_message(const AdError& e) { return e.message; }

// A load without fill, for example, gives "Code: 3, Domain: sim.ads, Message: No fill."
std::string error_text(const AdError& e) {
    return "Code: " + std::to_string(e.code) + ", Domain: " + e.domain + ", Message: " + e.message;
}

namespace {
AdError make_error(int code, std::string message) {
    AdError e;
    e.code = code;
    e.message = std::move(message);
    return e;
}

// Handlers are optional, and calling an empty std::function throws, so an unset one is skipped
// here.
template <class F, class... A>
void fire(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}
}  // namespace

// ---- Full-screen ads and banners --------------------------------------------------------------------

bool FullScreenAd::can_show() const {
    // show makes the same tests again and reports which one failed. True here is no promise of
    // success, since show can still draw a failure from show_failure_rate.
    return state_ == State::Loaded && sdk_ && !sdk_->showing() && !sdk_->inspector_open();
}

// Repeating the call on a destroyed ad returns true again. The object itself lives on with its
// owner, and a later show is answered with kDestroyed.
bool FullScreenAd::destroy() {
    if (state_ == State::Showing) return false;
    state_ = State::Destroyed;
    return true;
}

// show needs shared ownership to keep the ad alive on screen, so the raw pointer is exchanged for
// the registered one. An ad that is not found is silently not shown.
void FullScreenAd::show_with(std::function<void(const Reward&)> reward) {
    if (std::shared_ptr<FullScreenAd> self = sdk_->find_ad(this)) sdk_->show(self, std::move(reward));
}

bool BannerView::load(const AdRequest& request) {
    if (state_ == State::Destroyed) return false;
    state_ = State::Loading;
    // Tells this load apart from earlier ones still waiting. If a second load starts before the
    // first is due, the state is Loading for both, but the first carries generation 1 against a
    // current 2 and is dropped.
    const uint64_t generation = ++load_generation_;
    MobileAds& sdk = *sdk_;
    sdk.last_keywords_ = request.keywords;
    // Latency and fill are drawn now and in this order, so the result depends on the order of
    // requests and not on when frames happen to fall.
    const float latency =
        sdk.rng().range(sdk.network_.min_latency, std::max(sdk.network_.min_latency, sdk.network_.max_latency));
    const bool fills = sdk.rng().value() < sdk.network_.fill_rate;
    std::weak_ptr<BannerView> weak;
    // Finds the weak pointer that belongs to this banner, so that the delayed work does not keep
    // the banner alive and can tell when its owner has let it go.
    for (auto& w : sdk.banners_)
        if (auto b = w.lock(); b.get() == this) weak = b;
    sdk.later(latency, [&sdk, weak, generation, fills] {
        auto banner = weak.lock();
        if (!banner || banner->state_ != State::Loading || banner->load_generation_ != generation) return;
        if (!fills) {
            banner->state_ = State::Idle;
            fire(banner->events.load_failed, make_error(error_code::kNoFill, "No fill."));
            return;
        }
        // Set before the event, so a handler that asks for the state sees Loaded, and a handler
        // that starts a new load or destroys the banner has its change kept.
        banner->state_ = State::Loaded;
        fire(banner->events.loaded);
        sdk.later(0.1f, [&sdk, weak, generation] {
            auto b = weak.lock();
            // The payment is reported only if the same load is still in place; a reload or destroy
            // within the 0.1 seconds cancels it.
            if (b && b->state_ == State::Loaded && b->load_generation_ == generation)
                fire(b->events.paid, AdValue{sdk.network_.currency, sdk.network_.paid_value_micros});
        });
    });
    return true;
}

void BannerView::destroy() { state_ = State::Destroyed; }

// ---- The SDK ----------------------------------------------------------------------------------------

MobileAds::MobileAds(World& world) : world_(world) {}

Random& MobileAds::rng() {
    // Seeded from the world's source on first use, so the network replays with the run's seed
    // without taking draws from runs that show no ads.
    if (!seeded_) {
        random_.seed(world_.random().next_u32() ^ 0xad5u);
        seeded_ = true;
    }
    return random_;
}

MobileAds::~MobileAds() {
    // Destroying a std::thread that is still joinable ends the program.
    if (init_thread_.joinable()) init_thread_.join();
}

void MobileAds::initialize(std::function<void(const InitializationStatus&)> done) {
    if (initialized_ || initializing_) {
        // Answered like the first call, from the worker thread of a following frame.
        later(0, [this, done = std::move(done)] {
            if (init_thread_.joinable()) init_thread_.join();
            init_thread_ = std::thread([done] { fire(done, InitializationStatus{true}); });
            init_thread_.join();
        });
        return;
    }
    initializing_ = true;
    later(network_.init_latency, [this, done = std::move(done)] {
        // Both flags change before the worker starts, so initialized() is already true inside the
        // callback.
        initialized_ = true;
        initializing_ = false;
        // The completion runs on a worker thread while the main thread waits for it, so what it
        // touches directly is never touched by two threads at once; what it hands to
        // run_on_main_thread runs in a following frame.
        init_thread_ = std::thread([done] { fire(done, InitializationStatus{true}); });
        init_thread_.join();
    });
}

void MobileAds::run_on_main_thread(std::function<void()> action) {
    // The lock covers the push alone. Initialisation callbacks call this from the worker while the
    // main thread waits in join, so the main thread must not hold this mutex at that point.
    std::lock_guard lock(main_mutex_);
    main_queue_.push_back(std::move(action));
}

// The caller must keep the returned pointer, or the banner disappears. It starts Idle and shows
// nothing until a load fills.
std::shared_ptr<BannerView> MobileAds::create_banner(std::string unit, AdSize size, AdPosition position) {
    auto banner = std::make_shared<BannerView>(*this, std::move(unit), size, position, next_id_++);
    banners_.push_back(banner);
    return banner;
}

// Queues one load per kind and unit at a time; a second request is answered with kAlreadyLoading
// and leaves the first alone. The same unit may be loading as another kind. The ad object is not
// made until finish runs in begin_frame.
template <class Ad>
void MobileAds::load(AdKind kind, std::string unit, const AdRequest& request, LoadCallback<Ad> done) {
    last_keywords_ = request.keywords;
    const bool busy = std::any_of(loads_.begin(), loads_.end(),
                                  [&](const PendingLoad& p) { return p.kind == kind && p.unit == unit; });
    if (busy) {
        later(0, [done] {
            fire(done, nullptr, make_error(error_code::kAlreadyLoading, "An ad is already loading for this ad unit."));
        });
        return;
    }
    PendingLoad p;
    p.kind = kind;
    p.unit = unit;
    p.due = now_ + rng().range(network_.min_latency, std::max(network_.min_latency, network_.max_latency));
    p.fills = rng().value() < network_.fill_rate;
    // Drawn even when the load has no fill, so each accepted load takes the same draws and later
    // outcomes do not shift. No fill wins over an empty answer, because finish tests the error
    // first.
    p.empty = rng().value() < network_.empty_answer_rate;
    p.finish = [this, unit, done, empty = p.empty](std::optional<AdError> error) {
        if (error) {
            fire(done, nullptr, error);
            return;
        }
        if (empty) {
            fire(done, nullptr, std::nullopt);
            return;
        }
        auto ad = std::make_shared<Ad>(*this, unit, next_id_++);
        // Registered before the callback, since show_with looks the ad up here and the callback
        // may show it at once. The entry is weak: unless the callback stores the ad, it is gone
        // when the callback returns.
        live_ads_.push_back(ad);
        fire(done, ad, std::nullopt);
    };
    loads_.push_back(std::move(p));
}

void MobileAds::load_interstitial(std::string unit, const AdRequest& request, LoadCallback<InterstitialAd> done) {
    load<InterstitialAd>(AdKind::Interstitial, std::move(unit), request, std::move(done));
}

void MobileAds::load_rewarded(std::string unit, const AdRequest& request, LoadCallback<RewardedAd> done) {
    load<RewardedAd>(AdKind::Rewarded, std::move(unit), request, std::move(done));
}

void MobileAds::load_rewarded_interstitial(std::string unit, const AdRequest& request,
                                           LoadCallback<RewardedInterstitialAd> done) {
    load<RewardedInterstitialAd>(AdKind::RewardedInterstitial, std::move(unit), request, std::move(done));
}

// On success the callback waits until the inspector closes and then gets no error; a refusal is
// queued at once with the reason.
void MobileAds::open_ad_inspector(std::function<void(std::optional<AdError>)> done) {
    if (!initialized_) {
        later(0, [done] {
            fire(done, make_error(error_code::kNotInitialized,
                                  "The ad inspector cannot open before initialisation completes."));
        });
        return;
    }
    if (inspector_.open || showing_.ad) {
        later(0, [done] { fire(done, make_error(error_code::kAnotherAdShowing, "Something else is on screen.")); });
        return;
    }
    inspector_.open = true;
    inspector_.closes_at = now_ + network_.inspector_time;
    inspector_.done = std::move(done);
}

std::shared_ptr<FullScreenAd> MobileAds::find_ad(const FullScreenAd* ad) const {
    for (const auto& w : live_ads_)
        if (auto a = w.lock(); a.get() == ad) return a;
    return nullptr;
}

// Takes a loaded ad to Showing, or queues failed_to_show with the reason. Errors go through later,
// so the handler never runs inside the caller's show, and an ad dropped in the meantime gets no
// event.
void MobileAds::show(const std::shared_ptr<FullScreenAd>& ad, std::function<void(const Reward&)> reward) {
    std::weak_ptr<FullScreenAd> weak = ad;
    auto fail = [this, weak](int code, std::string message) {
        later(0, [weak, e = make_error(code, std::move(message))] {
            if (auto a = weak.lock()) fire(a->events.failed_to_show, e);
        });
    };
    switch (ad->state_) {
        case FullScreenAd::State::Destroyed: return fail(error_code::kDestroyed, "The ad has been destroyed.");
        case FullScreenAd::State::Showing:
        case FullScreenAd::State::Shown: return fail(error_code::kAlreadyShown, "The ad has already been shown.");
        case FullScreenAd::State::Loaded: break;
    }
    if (showing_.ad || inspector_.open)
        return fail(error_code::kAnotherAdShowing, "Another full-screen ad is showing.");
    // Drawn after the refusals above, so a refused show uses up no random number.
    if (rng().value() < network_.show_failure_rate) {
        ad->state_ = FullScreenAd::State::Shown;  // a failed show uses the ad up, as real networks do
        return fail(error_code::kShowFailed, "The ad failed to show.");
    }
    ad->state_ = FullScreenAd::State::Showing;
    // From here showing_ owns the ad, so it stays alive even if the caller lets go. The current
    // time stands in as the opening time until the opened event sets the real one.
    showing_ = Showing{ad, std::move(reward), now_, false, false};
    later(0, [this, weak] {
        auto a = weak.lock();
        if (!a || showing_.ad != a) return;
        showing_.opened = true;
        showing_.opened_at = now_;
        fire(a->events.opened);
    });
    later(0.1f, [this, weak] {
        auto a = weak.lock();
        // An ad closed before this moment reports neither impression nor payment.
        if (!a || a->state_ != FullScreenAd::State::Showing) return;
        fire(a->events.impression);
        fire(a->events.paid, AdValue{network_.currency, network_.paid_value_micros});
    });
}

float MobileAds::close_countdown() const {
    if (!showing_.ad) return 0;
    // With close_after at 5 and an ad opened at 10, the result at 12.3 is 2.7; from 15 on it stays
    // 0.
    return std::max(0.0f, network_.close_after - float(now_ - showing_.opened_at));
}

void MobileAds::click_showing_ad() {
    if (showing_.ad && showing_.opened) fire(showing_.ad->events.clicked);
}

bool MobileAds::close_showing_ad() {
    // The opened test matters when close_after is 0: the countdown is then over at once, but
    // closed must not come before opened.
    if (!showing_.ad || !showing_.opened || close_countdown() > 0) return false;
    end_show();
    return true;
}

void MobileAds::click_banner() {
    for (auto& w : banners_) {
        auto b = w.lock();
        if (!b || b->state_ != BannerView::State::Loaded) continue;
        fire(b->events.opened);
        std::weak_ptr<BannerView> weak = b;
        later(3, [weak] {
            // The closed event still comes after a reload, but not once the banner is destroyed or
            // its owner has released it.
            if (auto banner = weak.lock(); banner && banner->state_ != BannerView::State::Destroyed)
                fire(banner->events.closed);
        });
        return;
    }
}

void MobileAds::end_show() {
    // The show is taken out and the slot reset before any callback runs, so a reward or closed
    // handler can show the next ad without being told that another is on screen.
    Showing s = std::move(showing_);
    showing_ = {};
    if (!s.ad) return;
    // A rewarded ad that ran to its end grants before it closes.
    if (s.reward && !s.rewarded && now_ - s.opened_at >= network_.close_after)
        s.reward(Reward{network_.reward_type, network_.reward_amount});
    // Leaving Showing first lets the closed handler call destroy, which is refused in that state.
    s.ad->state_ = FullScreenAd::State::Shown;
    fire(s.ad->events.closed);
}

void MobileAds::later(float seconds, std::function<void()> action) {
    // Only queues: even with a delay of 0 the action waits for begin_frame to collect it. Negative
    // delays count as 0.
    timed_.push_back(Timed{now_ + std::max(0.0f, seconds), std::move(action)});
}

void MobileAds::begin_frame(float unscaled_dt) {
    now_ += unscaled_dt;
    std::vector<std::function<void()>> queued;
    {
        std::lock_guard lock(main_mutex_);
        queued.swap(main_queue_);
    }
    for (auto& action : queued) action();

    // Loads and timed events in the order they fall due; what they start waits for a later frame.
    std::stable_sort(loads_.begin(), loads_.end(),
                     [](const PendingLoad& a, const PendingLoad& b) { return a.due < b.due; });
    // Due loads leave loads_ before any finish runs. Their callbacks can then request the same
    // unit again without being refused as busy, and can add to loads_ without disturbing this
    // loop.
    std::vector<PendingLoad> due_loads;
    while (!loads_.empty() && loads_.front().due <= now_) {
        due_loads.push_back(std::move(loads_.front()));
        loads_.erase(loads_.begin());
    }
    for (PendingLoad& p : due_loads)
        p.finish(p.fills ? std::nullopt : std::optional<AdError>(make_error(error_code::kNoFill, "No fill.")));

    // Moved out first, because actions call later, which can reallocate timed_.
    std::vector<Timed> due;
    for (auto it = timed_.begin(); it != timed_.end();)
        if (it->due <= now_) {
            due.push_back(std::move(*it));
            it = timed_.erase(it);
        } else {
            ++it;
        }
    // After a frame of 0.5 seconds, a show's opened event at 0 and its impression at 0.1 are both
    // due; the sort keeps them in that order, and equal times keep the order in which they were
    // queued.
    std::stable_sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) { return a.due < b.due; });
    for (Timed& t : due) t.action();

    if (showing_.ad && showing_.opened) {
        const double open_for = now_ - showing_.opened_at;
        if (showing_.reward && !showing_.rewarded && open_for >= network_.close_after) {
            // Marked before granting, so that end_show does not grant a second time.
            showing_.rewarded = true;
            showing_.reward(Reward{network_.reward_type, network_.reward_amount});
        }
        // The viewer never leaves before the close button works: with settings of 3 and 5 the ad
        // closes at 5, and with 6 and 5 the reward comes at 5 and the close at 6.
        if (network_.viewer_closes_after >= 0 &&
            open_for >= std::max(network_.viewer_closes_after, network_.close_after))
            end_show();
    }
    if (inspector_.open && now_ >= inspector_.closes_at) {
        // Closed and emptied before the callback, which may open the inspector again.
        inspector_.open = false;
        auto done = std::move(inspector_.done);
        fire(done, std::nullopt);
    }
    std::erase_if(live_ads_, [](const std::weak_ptr<FullScreenAd>& w) { return w.expired(); });
    std::erase_if(banners_, [](const std::weak_ptr<BannerView>& w) { return w.expired(); });
    // Drawn last, so the overlay shows the state left by all the events of this frame.
    draw_overlay();
}

// Only the reference is dropped; draw_overlay makes a new root when something is next to be shown.
void MobileAds::before_clear() { overlay_ = {}; }

void MobileAds::hash_state(uint64_t& h) const {
    // The exclusive or followed by a wrapping multiplication makes the result depend on the order
    // of the values, so reordering the calls below changes the hash.
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    mix(uint64_t(live_ads_.size()));
    // Ids start at 1, which leaves 0 free to mean that no ad is showing.
    mix(showing_.ad ? showing_.ad->id() : 0);
    mix(uint64_t(inspector_.open));
}

// ---- Overlay ----------------------------------------------------------------------------------------

namespace {
GameObject& panel(World& w, GameObject& parent, const char* name, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 size,
                  Color color) {
    GameObject& o = w.create_object(name, &parent);
    auto& r = o.add<UIRect>();
    r.anchor_min = amin;
    r.anchor_max = amax;
    r.pivot = pivot;
    r.size = size;
    r.set_anchored_position({0, 0});
    o.add<Image>().color = color;
    return o;
}

Text& label(World& w, GameObject& parent, const char* name, std::string text, int size, Vec2 offset) {
    GameObject& o = w.create_object(name, &parent);
    auto& r = o.add<UIRect>();
    r.anchor_min = {0, 0};
    r.anchor_max = {1, 1};
    r.size = {0, 0};
    Text& t = o.add<Text>();
    t.text = std::move(text);
    t.font_size = size;
    t.alignment = TextAlign::MiddleCenter;
    // The text takes no part in raycasts; the click handlers sit on the panels.
    t.raycast_target = false;
    r.set_anchored_position(offset);
    return t;
}
}  // namespace

void MobileAds::draw_overlay() {
    const BannerView* banner = nullptr;
    for (auto& w : banners_)
        if (auto b = w.lock(); b && b->state_ == BannerView::State::Loaded) banner = b.get();
    const bool wanted = banner || showing_.ad || inspector_.open;
    // The root exists only while something is shown. This removal comes before the play test, so a
    // leftover overlay also goes when the world is not playing.
    if (!wanted) {
        if (GameObject* o = overlay_.get()) world_.destroy_now(*o);
        overlay_ = {};
        return;
    }
    if (!world_.is_playing()) return;
    if (!overlay_) {
        GameObject& root = world_.create_object("Ads_Overlay");
        root.add<Canvas>().sort_order = 1000;
        overlay_ = Ref<GameObject>(&root);
    }
    GameObject& root = *overlay_;
    // Brings one named child into line with the state: destroyed when off, kept when present,
    // built when missing. The build function therefore runs only on the frame the panel appears,
    // and text that changes must be updated outside it.
    auto ensure = [&](const char* name, bool on, auto build) -> GameObject* {
        GameObject* o = root.find(name);
        if (!on) {
            if (o) world_.destroy_now(*o);
            return nullptr;
        }
        if (!o) o = &build();
        return o;
    };
    ensure("Banner", banner != nullptr, [&]() -> GameObject& {
        // The standard 320 by 50 banner becomes 480 by 75.
        const Vec2 size{float(banner->size().width) * 1.5f, float(banner->size().height) * 1.5f};
        const bool top = banner->position() == AdPosition::Top;
        GameObject& b = panel(world_, root, "Banner", {0.5f, top ? 1.0f : 0.0f}, {0.5f, top ? 1.0f : 0.0f},
                              {0.5f, top ? 1.0f : 0.0f}, size, Color{0.95f, 0.85f, 0.25f, 1});
        b.add<Button>().on_click.push_back([this] { click_banner(); });
        label(world_, b, "Text", "Test Ad  -  your banner here", 20, {0, 0}).color = Color{0.1f, 0.1f, 0.1f, 1};
        return b;
    });
    GameObject* full = ensure("FullScreen", showing_.ad != nullptr, [&]() -> GameObject& {
        GameObject& f =
            panel(world_, root, "FullScreen", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, Color{0.08f, 0.1f, 0.16f, 0.96f});
        f.add<Button>().on_click.push_back([this] { click_showing_ad(); });
        // Indexed by AdKind, so the order must match the enum and a new kind needs an entry here.
        const char* kinds[] = {"Test interstitial ad", "Test rewarded ad", "Test rewarded interstitial ad"};
        label(world_, f, "Title", kinds[int(showing_.ad->kind())], 40, {0, 40}).color = Color::white();
        label(world_, f, "Countdown", "", 24, {0, -30}).color = Color{0.8f, 0.8f, 0.8f, 1};
        GameObject& close = panel(world_, f, "Close", {1, 1}, {1, 1}, {1, 1}, {120, 50}, Color{0.85f, 0.2f, 0.2f, 1});
        // The click only changes the SDK's state. The panel holding this button is removed by a
        // later draw_overlay, not from inside its own handler.
        close.add<Button>().on_click.push_back([this] { close_showing_ad(); });
        label(world_, close, "Text", "Close", 22, {0, 0}).color = Color::white();
        return f;
    });
    if (full) {
        if (GameObject* c = full->find("Countdown"))
            if (Text* t = c->get<Text>()) {
                const float left = close_countdown();
                char buffer[64];
                // Rounded up, so 2.7 seconds reads as 3 and the text never shows 0 while closing
                // is still refused.
                std::snprintf(buffer, sizeof buffer, "You can close this ad in %d", int(std::ceil(left)));
                t->text = left > 0 ? buffer : "You can close this ad now";
            }
    }
    ensure("Inspector", inspector_.open, [&]() -> GameObject& {
        GameObject& p = panel(world_, root, "Inspector", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {520, 300},
                              Color{0.15f, 0.15f, 0.2f, 0.95f});
        label(world_, p, "Text", "Ad inspector: test network, every unit in test mode", 20, {0, 0}).color =
            Color::white();
        return p;
    });
}

}  // namespace tg::ads

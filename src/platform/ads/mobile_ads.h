#pragma once
// The engine's advertising layer: the interface a mobile advertising SDK binding offers the game,
// with a simulated ad network behind it (there is no network here). Loads complete after a latency,
// fills and shows fail at rates set in content, full-screen ads and banners draw as overlays, and the
// events arrive in the order and at the moments a real SDK sends them. The state machine is strict:
// misuse gets an error event or a refusal, never a crash or a silent success.
//
// Threads: initialisation completes on a worker thread, as real SDKs do; `run_on_main_thread` is the
// one thread-safe call and brings work back to a following frame. Every other call and every event
// happens on the main thread, at the start of a frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/world/random.h"
#include "platform/world/ref.h"
#include "platform/world/subsystem.h"

namespace tg {
class World;
class GameObject;
}  // namespace tg

namespace tg::ads {

struct AdError {
    int code = 0;
    std::string domain = "sim.ads";
    std::string message;
};
// The readable message of an error, and its full text (code, domain and message).
const std::string& error_message(const AdError& e);
std::string error_text(const AdError& e);

namespace error_code {
constexpr int kInternal = 0;
constexpr int kNoFill = 3;
constexpr int kAlreadyLoading = 8;
constexpr int kNotInitialized = 9;
constexpr int kAlreadyShown = 10;
constexpr int kDestroyed = 11;
constexpr int kAnotherAdShowing = 12;
constexpr int kShowFailed = 13;
}  // namespace error_code

struct AdValue {
    std::string currency_code;
    int64_t value = 0;  // micros of the currency
};

struct Reward {
    std::string type;
    double amount = 0;
};

struct AdRequest {
    std::vector<std::string> keywords;
};

// -1: unspecified.
struct RequestConfiguration {
    int tag_for_child_directed_treatment = -1;
};

struct InitializationStatus {
    bool complete = false;
};

enum class AdPosition { Top, Bottom };

struct AdSize {
    int width = 320;
    int height = 50;
    static AdSize standard_banner() { return {320, 50}; }
};

// How the simulated network behaves. Rates are probabilities per request or show, drawn from the
// SDK's own random source (seeded from the world's seed), so a run replays exactly.
struct NetworkSettings {
    float init_latency = 0;    // seconds of unscaled time before initialisation completes
    float min_latency = 0.3f;  // seconds a load takes, drawn in [min_latency, max_latency]
    float max_latency = 1.2f;
    float fill_rate = 1;            // chance that a load returns an ad
    float show_failure_rate = 0;    // chance that a show fails
    float empty_answer_rate = 0;    // chance that a load answers with neither ad nor error, as some adapters do
    float close_after = 5;          // seconds before a full-screen ad's close button works
    float viewer_closes_after = 6;  // a simulated viewer closes the ad this long after it opened; < 0: never
    float inspector_time = 2;       // seconds the ad inspector stays open
    std::string currency = "USD";
    int64_t paid_value_micros = 1500;
    double reward_amount = 10;
    std::string reward_type = "coins";
};

class MobileAds;

// Events of full-screen ads (interstitial, rewarded, rewarded interstitial).
struct FullScreenEvents {
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void()> impression;
    std::function<void()> clicked;
    std::function<void(const AdError&)> failed_to_show;
    std::function<void(const AdValue&)> paid;
};

enum class AdKind { Interstitial, Rewarded, RewardedInterstitial };

class FullScreenAd {
public:
    enum class State { Loaded, Showing, Shown, Destroyed };

    FullScreenEvents events;

    AdKind kind() const { return kind_; }
    const std::string& unit() const { return unit_; }
    State state() const { return state_; }
    uint64_t id() const { return id_; }
    // Whether show() may be called: loaded, not yet shown, not destroyed, nothing else showing.
    bool can_show() const;
    // Refused (false) while the ad is on screen: the SDK closes it first.
    bool destroy();

protected:
    FullScreenAd(MobileAds& sdk, AdKind kind, std::string unit, uint64_t id)
        : sdk_(&sdk), kind_(kind), unit_(std::move(unit)), id_(id) {}
    void show_with(std::function<void(const Reward&)> reward);

private:
    friend class MobileAds;
    MobileAds* sdk_;
    AdKind kind_;
    std::string unit_;
    uint64_t id_;
    State state_ = State::Loaded;
};

class InterstitialAd : public FullScreenAd {
public:
    InterstitialAd(MobileAds& sdk, std::string unit, uint64_t id)
        : FullScreenAd(sdk, AdKind::Interstitial, std::move(unit), id) {}
    void show() { show_with({}); }
};

class RewardedAd : public FullScreenAd {
public:
    RewardedAd(MobileAds& sdk, std::string unit, uint64_t id)
        : FullScreenAd(sdk, AdKind::Rewarded, std::move(unit), id) {}
    void show(std::function<void(const Reward&)> reward) { show_with(std::move(reward)); }
};

class RewardedInterstitialAd : public FullScreenAd {
public:
    RewardedInterstitialAd(MobileAds& sdk, std::string unit, uint64_t id)
        : FullScreenAd(sdk, AdKind::RewardedInterstitial, std::move(unit), id) {}
    void show(std::function<void(const Reward&)> reward) { show_with(std::move(reward)); }
};

struct BannerEvents {
    std::function<void()> loaded;
    std::function<void(const AdError&)> load_failed;
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void(const AdValue&)> paid;
};

class BannerView {
public:
    enum class State { Idle, Loading, Loaded, Destroyed };

    BannerEvents events;

    BannerView(MobileAds& sdk, std::string unit, AdSize size, AdPosition position, uint64_t id)
        : sdk_(&sdk), unit_(std::move(unit)), size_(size), position_(position), id_(id) {}
    // A new load replaces what the banner shows; refused on a destroyed banner.
    bool load(const AdRequest& request);
    void destroy();

    const std::string& unit() const { return unit_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }
    State state() const { return state_; }
    uint64_t id() const { return id_; }

private:
    friend class MobileAds;
    MobileAds* sdk_;
    std::string unit_;
    AdSize size_;
    AdPosition position_;
    uint64_t id_;
    State state_ = State::Idle;
    uint64_t load_generation_ = 0;
};

template <class Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad> ad, std::optional<AdError> error)>;

class MobileAds : public Subsystem {
public:
    explicit MobileAds(World& world);
    ~MobileAds() override;
    MobileAds(const MobileAds&) = delete;
    MobileAds& operator=(const MobileAds&) = delete;

    // Before input and the components, so that events of a frame are seen by that frame's updates.
    int priority() const override { return -90; }
    void begin_frame(float unscaled_dt) override;
    void before_clear() override;
    void hash_state(uint64_t& h) const override;

    NetworkSettings& network() { return network_; }

    void set_request_configuration(RequestConfiguration c) { configuration_ = c; }
    const RequestConfiguration& request_configuration() const { return configuration_; }
    // The callback runs once, on a worker thread, when initialisation is done. A second call while
    // initialising or after is answered with the same status and changes nothing.
    void initialize(std::function<void(const InitializationStatus&)> done);
    bool initialized() const { return initialized_; }
    // Thread-safe: `action` runs on the main thread during a following frame.
    void run_on_main_thread(std::function<void()> action);

    std::shared_ptr<BannerView> create_banner(std::string unit, AdSize size, AdPosition position);
    void load_interstitial(std::string unit, const AdRequest& request, LoadCallback<InterstitialAd> done);
    void load_rewarded(std::string unit, const AdRequest& request, LoadCallback<RewardedAd> done);
    void load_rewarded_interstitial(std::string unit, const AdRequest& request,
                                    LoadCallback<RewardedInterstitialAd> done);
    void open_ad_inspector(std::function<void(std::optional<AdError>)> done);

    // What is on screen, for the overlay, tests and scripts.
    const FullScreenAd* showing() const { return showing_.ad.get(); }
    bool inspector_open() const { return inspector_.open; }
    // The player's actions on the overlay: a click on the ad, the close button (refused until the
    // countdown has run), a click on the banner.
    void click_showing_ad();
    bool close_showing_ad();
    void click_banner();
    float close_countdown() const;
    // Keywords of the last request, for tests.
    const std::vector<std::string>& last_keywords() const { return last_keywords_; }

private:
    friend class FullScreenAd;
    friend class BannerView;
    struct PendingLoad {
        AdKind kind;
        std::string unit;
        double due;
        bool fills;
        bool empty;
        std::function<void(std::optional<AdError>)> finish;  // builds the ad or reports the error
    };
    struct Timed {
        double due;
        std::function<void()> action;
    };
    struct Showing {
        std::shared_ptr<FullScreenAd> ad;
        std::function<void(const Reward&)> reward;
        double opened_at = 0;
        bool opened = false;  // the opened event has gone out: only then can the player act on it
        bool rewarded = false;
    };
    struct Inspector {
        bool open = false;
        double closes_at = 0;
        std::function<void(std::optional<AdError>)> done;
    };

    template <class Ad>
    void load(AdKind kind, std::string unit, const AdRequest& request, LoadCallback<Ad> done);
    void show(const std::shared_ptr<FullScreenAd>& ad, std::function<void(const Reward&)> reward);
    void end_show();
    void later(float seconds, std::function<void()> action);
    Random& rng();
    void draw_overlay();
    std::shared_ptr<FullScreenAd> find_ad(const FullScreenAd* ad) const;

    World& world_;
    NetworkSettings network_;
    RequestConfiguration configuration_;
    Random random_;
    bool seeded_ = false;
    double now_ = 0;  // unscaled seconds seen by the SDK: ads do not pause with the game
    uint64_t next_id_ = 1;
    bool initialized_ = false;
    bool initializing_ = false;
    std::thread init_thread_;
    std::mutex main_mutex_;
    std::vector<std::function<void()>> main_queue_;
    std::vector<PendingLoad> loads_;
    std::vector<Timed> timed_;
    std::vector<std::weak_ptr<FullScreenAd>> live_ads_;
    std::vector<std::weak_ptr<BannerView>> banners_;
    Showing showing_;
    Inspector inspector_;
    std::vector<std::string> last_keywords_;
    Ref<GameObject> overlay_;
};

}  // namespace tg::ads

#pragma once
// A scene's settings for the simulated ad network: latencies, fill and failure rates, countdowns and
// the paid value. The scene that shows ads carries one; it applies them when it is created.
#include "platform/ads/mobile_ads.h"
#include "platform/world/component.h"

namespace tg::ads {

class AdNetwork : public Component {
public:
    float init_latency = 0;
    float min_latency = 0.3f;
    float max_latency = 1.2f;
    float fill_rate = 1;
    float show_failure_rate = 0;
    float empty_answer_rate = 0;
    float close_after = 5;
    float viewer_closes_after = 6;
    float inspector_time = 2;
    std::string currency = "USD";
    int paid_value_micros = 1500;
    float reward_amount = 10;
    std::string reward_type = "coins";

    void on_create() override;
};

}  // namespace tg::ads

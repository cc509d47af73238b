/*
 * Copies one component's fields into the world's shared ad settings when it is created, bringing
 * most numbers into range, and registers the same fields by name. Every setting is overwritten, so
 * the component created last decides them all.
 */
#include "platform/ads/ad_network.h"

#include <algorithm>

#include "platform/world/world.h"

namespace tg::ads {

void AdNetwork::on_create() {
    NetworkSettings& n = world().subsystem<MobileAds>().network();
    auto rate = [](float r) { return std::clamp(r, 0.0f, 1.0f); };
    n.init_latency = std::max(0.0f, init_latency);
    n.min_latency = std::max(0.0f, min_latency);
    // The minimum must be stored first, because the maximum is raised to it: a minimum of 2 with a
    // maximum of 1 gives 2 for both.
    n.max_latency = std::max(n.min_latency, max_latency);
    n.fill_rate = rate(fill_rate);
    n.show_failure_rate = rate(show_failure_rate);
    n.empty_answer_rate = rate(empty_answer_rate);
    n.close_after = std::max(0.0f, close_after);
    // Left unclamped, since a negative value means the viewer never closes the ad.
    n.viewer_closes_after = viewer_closes_after;
    n.inspector_time = std::max(0.0f, inspector_time);
    n.currency = currency;
    n.paid_value_micros = std::max(0, paid_value_micros);
    n.reward_amount = reward_amount;
    n.reward_type = reward_type;
}

TG_COMPONENT(AdNetwork, "AdNetwork") {
    t.field("init_latency", &AdNetwork::init_latency);
    t.field("min_latency", &AdNetwork::min_latency);
    t.field("max_latency", &AdNetwork::max_latency);
    t.field("fill_rate", &AdNetwork::fill_rate);
    t.field("show_failure_rate", &AdNetwork::show_failure_rate);
    t.field("empty_answer_rate", &AdNetwork::empty_answer_rate);
    t.field("close_after", &AdNetwork::close_after);
    t.field("viewer_closes_after", &AdNetwork::viewer_closes_after);
    t.field("inspector_time", &AdNetwork::inspector_time);
    t.field("currency", &AdNetwork::currency);
    t.field("paid_value_micros", &AdNetwork::paid_value_micros);
    t.field("reward_amount", &AdNetwork::reward_amount);
    t.field("reward_type", &AdNetwork::reward_type);
}

}  // namespace tg::ads

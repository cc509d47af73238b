/*
 * Keeps Counter local behind make_poke_targets, so callers own base pointers, and poke, which adds
 * its argument, is reached by virtual dispatch.
 */
#include "poke_target.h"

namespace tg::bench {

PokeTarget::~PokeTarget() = default;

namespace {
struct Counter final : PokeTarget {
    int hits = 0;
    void poke(int v) override { hits += v; }
};
}  // namespace

std::vector<std::unique_ptr<PokeTarget>> make_poke_targets(int count) {
    std::vector<std::unique_ptr<PokeTarget>> out;
    for (int i = 0; i < count; ++i) out.push_back(std::make_unique<Counter>());
    return out;
}

}  // namespace tg::bench

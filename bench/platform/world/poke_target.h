#pragma once
// The baseline for message delivery: a virtual call through a base pointer whose target type is
// defined in another translation unit, so that the compiler can neither devirtualise nor inline it.
#include <memory>
#include <vector>

namespace tg::bench {

struct PokeTarget {
    virtual ~PokeTarget();
    virtual void poke(int v) = 0;
};

std::vector<std::unique_ptr<PokeTarget>> make_poke_targets(int count);

}  // namespace tg::bench

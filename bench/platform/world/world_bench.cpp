// Message delivery by id and by name against a real virtual call, allocations per delivery, and the
// cost of copying and destroying a template.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/world/world.h"
#include "poke_target.h"

#include "../../counting_new.h"

namespace tg {
namespace {

// Longer than the small-string buffer, as most of the game's message names are, so that a lookup
// by name that made a std::string would allocate.
constexpr const char* kPoke = "Bench_Poke_By_A_Long_Name";

struct Handling : Component {
    int hits = 0;
    void Poke(int v) { hits += v; }
};
TG_COMPONENT(Handling, "BenchHandling") { t.handler<&Handling::Poke>(kPoke); }

struct Bystander : Component {
    float x = 0;
};
TG_COMPONENT(Bystander, "BenchBystander") {}

// A 200-object tree: a chain of depth 10 with branches, 10 handling components among plain ones.
GameObject& build_tree(World& w, GameObject* parent_of_top) {
    GameObject& top = w.create_object("top", parent_of_top);
    std::vector<GameObject*> all{&top};
    for (int i = 1; i < 200; ++i) {
        GameObject& o = w.create_object("o" + std::to_string(i), all[size_t(i - 1) / 3]);
        o.add<Bystander>();
        all.push_back(&o);
    }
    for (int i = 0; i < 10; ++i) all[size_t(i * 19 + 5)]->add<Handling>();
    return top;
}

// Delivery by id and by name. Items are handler calls, so that the time per item compares with the
// virtual call's.
template <class Name>
void broadcast_bench(benchmark::State& state, Name name) {
    World w({.echo_log = false});
    GameObject& top = build_tree(w, nullptr);
    w.broadcast(top, name, 1);  // the first delivery gathers and caches the receivers
    const long before = g_allocations;
    for (auto _ : state) benchmark::DoNotOptimize(w.broadcast(top, name, 1));
    state.counters["allocs_per_delivery"] = double(g_allocations - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 10);
}
void BM_BroadcastById(benchmark::State& state) { broadcast_bench(state, message_id(kPoke)); }
void BM_BroadcastByName(benchmark::State& state) { broadcast_bench(state, std::string_view(kPoke)); }
BENCHMARK(BM_BroadcastById);
BENCHMARK(BM_BroadcastByName);

template <class Name>
void send_bench(benchmark::State& state, Name name) {
    World w({.echo_log = false});
    GameObject& o = w.create_object("o");
    o.add<Bystander>();
    o.add<Handling>();
    w.send(o, name, 1);
    const long before = g_allocations;
    for (auto _ : state) benchmark::DoNotOptimize(w.send(o, name, 1));
    state.counters["allocs_per_delivery"] = double(g_allocations - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
void BM_SendById(benchmark::State& state) { send_bench(state, message_id(kPoke)); }
void BM_SendByName(benchmark::State& state) { send_bench(state, std::string_view(kPoke)); }
BENCHMARK(BM_SendById);
BENCHMARK(BM_SendByName);

void BM_VirtualCallThroughBase(benchmark::State& state) {
    const auto targets = bench::make_poke_targets(10);
    for (auto _ : state) {
        for (const auto& t : targets) t->poke(1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(targets.size()));
}
BENCHMARK(BM_VirtualCallThroughBase);

void BM_CopyAndDestroyTemplate200(benchmark::State& state) {
    World w({.echo_log = false});
    GameObject& proto = w.create_template_root("proto");
    build_tree(w, &proto);
    for (auto _ : state) {
        GameObject& copy = w.instantiate(proto);
        w.destroy_now(copy);
        w.step(0.0f);  // reclaims the memory at the end of the frame
    }
    state.SetItemsProcessed(state.iterations() * 201);  // items = objects copied
}
BENCHMARK(BM_CopyAndDestroyTemplate200);

}  // namespace
}  // namespace tg

BENCHMARK_MAIN();

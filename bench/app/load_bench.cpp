// Loading large scenes: 100,000 objects in a row, a grid, at random places, as a deep tree, as roots and
// as children of one root, each loaded and stepped once (the physics settles its trees in the first
// step). A load that goes quadratic in one arrangement shows as a ratio far from the random one.
// Also the cost of a frame's input sampling with a one-hour script against a short one.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

enum Arrangement { Row, Grid, Random, DeepTree, Roots, Children };
constexpr const char* kNames[] = {"row", "grid", "random", "deep_tree", "roots", "children"};

std::string box(int i, double x, double z, bool collider) {
    std::string s = "{\"name\": \"B" + std::to_string(i) + "\", \"position\": [" + std::to_string(x) + ", 0, " +
                    std::to_string(z) + "]";
    if (collider) s += ", \"components\": [{\"type\": \"BoxCollider\", \"size\": [1, 1, 1]}]";
    return s;
}

fs::path write_scene(Arrangement a, int n) {
    const fs::path p =
        fs::temp_directory_path() / ("tg_load_bench_" + std::to_string(::getpid()) + "_" + kNames[a] + ".json");
    std::ofstream out(p);
    out << "{\"objects\": [";
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1000, 1000);
    const int side = int(std::sqrt(double(n)));
    switch (a) {
        case Row:
        case Grid:
        case Random:
        case Roots:
            for (int i = 0; i < n; ++i) {
                if (i) out << ",";
                if (a == Row) out << box(i, i, 0, true) << "}";
                if (a == Grid) out << box(i, i % side, i / side, true) << "}";
                if (a == Random) out << box(i, u(rng), u(rng), true) << "}";
                if (a == Roots) out << box(i, 0, 0, false) << "}";
            }
            break;
        case Children:
            out << "{\"name\": \"Top\", \"children\": [";
            for (int i = 0; i < n; ++i) out << (i ? "," : "") << box(i, 0, 0, false) << "}";
            out << "]}";
            break;
        case DeepTree: {
            // Chains as deep as a file may nest, side by side.
            const int depth = kMaxObjectDepth, chains = n / depth;
            for (int c = 0; c < chains; ++c) {
                out << (c ? "," : "");
                for (int d = 0; d < depth; ++d)
                    out << box(c * depth + d, d == 0 ? c : 0, 0, false) << ", \"children\": [";
                for (int d = 0; d < depth; ++d) out << "]}";
            }
            break;
        }
    }
    out << "]}\n";
    return p;
}

void BM_Load100k(benchmark::State& state) {
    const auto a = Arrangement(state.range(0));
    const int n = 100000;
    const fs::path file = write_scene(a, n);
    for (auto _ : state) {
        World world({.seed = 1, .echo_log = false});
        SceneLoad load = world.subsystem<SceneManager>().load_now(file);
        if (!load.ok()) {
            state.SkipWithError(load.errors.front().text().c_str());
            break;
        }
        world.step(1.0f / 60);
        state.counters["objects"] = double(world.object_count());
    }
    state.SetLabel(kNames[a]);
    fs::remove(file);
}
BENCHMARK(BM_Load100k)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);

// A frame's sampling with a script of one key event a frame, over its first 50 seconds: a minute's
// script (3,600 lines) against an hour's (216,000). The cost must follow the events due, not the
// script's length.
void BM_ScriptFrame(benchmark::State& state) {
    const int lines = int(state.range(0));
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "t=" + std::to_string(double(i) / 60.0) + " key " + (i % 2 ? "up" : "down") + " w\n";
    std::string error;
    auto script = InputScript::parse(text, "bench", error);
    ScriptInputSource source(std::move(*script));
    InputState s;
    InputClock clock;
    uint64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        clock.frame = frame;
        clock.seconds = double(frame) / 60.0;
        source.sample(s, clock);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ScriptFrame)->Arg(3600)->Arg(216000)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tg

BENCHMARK_MAIN();

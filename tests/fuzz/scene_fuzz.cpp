// libFuzzer target: any bytes as a scene file, and as a template, must load or be refused with
// errors, never crash, hang or leak. Build with -DTG_FUZZ=ON and clang.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/world/world.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = fs::temp_directory_path() / ("tg_fuzz_" + std::to_string(::getpid()));
    static bool made = (fs::create_directories(dir / "t"), true);
    (void)made;
    {
        std::ofstream out(dir / "t" / "input.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    tg::World world({.seed = 1, .echo_log = false});
    auto& assets = world.subsystem<tg::Assets>();
    assets.content() = tg::ContentRoots({dir});
    tg::SceneLoad load = world.subsystem<tg::SceneManager>().load_now(dir / "t" / "input.json");
    if (load.ok()) world.run_frames(2, 1.0f / 60);
    (void)assets.load_template("t/input.json");
    return 0;
}

// libFuzzer target: any bytes as a scene file and as a template, with every module's components and a
// copy of the game's content (so that instances of the real vehicles resolve and the building tools
// run). A scene that loads plays one frame; a template that loads is instanced into a scene and plays
// one frame. Everything must load or be refused with errors; nothing may crash, hang or leak.
#include <cstdint>

#include "fuzz_content.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tg;
    const auto file = fuzz::write_input("fuzz/input.json", data, size);
    {
        World world({.seed = 1, .echo_log = false});
        world.subsystem<Assets>().content() = ContentRoots(fuzz::content_roots());
        if (world.subsystem<SceneManager>().load_now(file).ok()) world.step(1.0f / 60);
    }
    {
        World world({.seed = 1, .echo_log = false});
        auto& assets = world.subsystem<Assets>();
        assets.content() = ContentRoots(fuzz::content_roots());
        world.begin_edit();
        GameObject* t = assets.load_template("fuzz/input.json");
        if (t) world.instantiate(*t);
        world.end_edit();
        if (t) world.step(1.0f / 60);
    }
    return 0;
}

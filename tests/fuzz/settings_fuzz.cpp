// libFuzzer target: any bytes as the settings files of content/, the input bindings (input.json) and
// the scene list (scenes.json), read as the game reads them; a list that reads is then used to look
// scenes up and to load the first one.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_content.h"
#include "platform/input/input.h"
#include "platform/input/input_config.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tg;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto config = InputConfig::parse(text, "input.json", error)) (void)config->to_json();

    fuzz::write_input("fuzz/scenes.json", data, size);
    World world({.seed = 1, .echo_log = false});
    world.subsystem<Assets>().content() = ContentRoots(fuzz::content_roots());
    const auto path = fuzz::write_input("fuzz/input.json", data, size);
    world.subsystem<Input>().load_config(path.string());
    auto& scenes = world.subsystem<SceneManager>();
    if (scenes.read_list("fuzz/scenes.json") && !scenes.scenes().empty()) {
        (void)scenes.find("0");
        (void)scenes.find(scenes.scenes().front().name);
        if (scenes.load_scene(0)) world.step(1.0f / 60);
    }
    return 0;
}

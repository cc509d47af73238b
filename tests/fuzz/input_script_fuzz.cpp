// libFuzzer target: any bytes as an input script. A script that parses is played through its source
// frame by frame until it ends (at most ten minutes of frames), as a headless run would.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tg;
    std::string error;
    auto script = InputScript::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", error);
    if (!script) return 0;
    ScriptInputSource source(std::move(*script));
    InputState state;
    InputClock clock;
    for (uint64_t f = 1; f <= 36000 && !source.finished(); ++f) {
        clock.frame = f;
        clock.seconds = double(f) / 60.0;
        source.sample(state, clock);
    }
    return 0;
}

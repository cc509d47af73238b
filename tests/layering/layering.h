#pragma once
// The include rules of the module graph, checked on a source tree. The graph comes from the build
// (CMake writes it from src/CMakeLists.txt); every file under src/ belongs to the module whose folder
// holds it, and may include:
//   - headers of its own module;
//   - public headers of the modules it declares as dependencies (not their `internal/` folders);
//   - for the runner (src/app), public headers of every module;
// and a game or runner file never includes a backend header (Bullet, Recast/Detour, GL, EGL, GLFW,
// OpenAL, Dear ImGui, stb). Engine files never include game files.
#include <filesystem>
#include <string>
#include <vector>

namespace layering {

struct Module {
    std::string name;
    std::string dir;    // relative to the source root, e.g. "game/vehicle/hull"
    std::string layer;  // "engine", "game" or "runner"
    std::vector<std::string> deps;
};

// Reads "name dir layer deps..." lines ('#' starts a comment line). Empty with `error` set when the
// file cannot be read or a line is malformed.
std::vector<Module> read_graph(const std::filesystem::path& file, std::string& error);

// Every broken rule in the tree under `src_root`, one line each: "path:line: what".
std::vector<std::string> check(const std::vector<Module>& graph, const std::filesystem::path& src_root,
                               size_t* files_checked = nullptr);

bool is_backend_header(const std::string& include);

}  // namespace layering

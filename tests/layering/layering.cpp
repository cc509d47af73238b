/*
 * Reads a module graph from text and tests the include lines of a source tree against it.
 * read_graph yields the modules, and check assigns each source file and each included project
 * header to the module with the longest matching folder. The two modules and their layers then
 * decide whether the include is allowed. Includes are judged line by line as text, without
 * preprocessing, and broken rules are collected as messages so that one run reports them together.
 */
#include "layering/layering.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace layering {

// Splits each line on white space into name, folder, layer and any number of dependencies. Failure
// shows as an empty result with error set, and a malformed line also discards the modules read
// before it. Dependency names are not compared with the declared modules.
std::vector<Module> read_graph(const fs::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return {};
    }
    std::vector<Module> graph;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so the number in the message matches the file.
        ++number;
        // Only a '#' in the first column starts a comment, and a line of blanks is not empty, so
        // it is reported as malformed.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Module m;
        if (!(words >> m.name >> m.dir >> m.layer) ||
            (m.layer != "engine" && m.layer != "game" && m.layer != "runner")) {
            error = file.string() + ":" + std::to_string(number) + ": expected \"name dir engine|game|runner deps...\"";
            return {};
        }
        // A module without dependencies simply ends its line after the layer.
        for (std::string d; words >> d;) m.deps.push_back(d);
        graph.push_back(std::move(m));
    }
    if (graph.empty()) error = file.string() + " declares no module";
    return graph;
}

// Compares only the start of the path, with case: "btBulletDynamicsCommon.h" matches "bt", while
// "bitset" matches nothing in the list.
bool is_backend_header(const std::string& include) {
    static const char* const kPrefixes[] = {"bt",
                                            "bullet/",
                                            "BulletCollision/",
                                            "BulletDynamics/",
                                            "BulletSoftBody/",
                                            "LinearMath/",
                                            "Bullet3",
                                            "recastnavigation/",
                                            "Recast",
                                            "Detour",
                                            "DebugUtils/",
                                            "GL/",
                                            "GLES",
                                            "EGL/",
                                            "KHR/",
                                            "GLFW/",
                                            "glad/",
                                            "AL/",
                                            "imgui",
                                            "stb_",
                                            "stb/"};
    for (const char* p : kPrefixes)
        if (include.rfind(p, 0) == 0) return true;
    return false;
}

namespace {

// Files with other extensions are neither checked nor counted.
bool is_source(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

// The module whose folder holds `rel` (the longest folder that is a prefix), or null.
const Module* module_of(const std::vector<Module>& graph, const std::string& rel) {
    const Module* best = nullptr;
    for (const Module& m : graph) {
        // The slash keeps a module in "game/ai" from claiming a file in "game/aim".
        const std::string prefix = m.dir + "/";
        // With nested modules the deeper folder wins, whatever their order in the graph.
        if (rel.rfind(prefix, 0) == 0 && (!best || m.dir.size() > best->dir.size())) best = &m;
    }
    return best;
}

// Needs rel to lie inside the module's folder, as module_of ensures. For the folder
// "platform/physics" and "platform/physics/internal/bullet_world.h" the rest is
// "internal/bullet_world.h". The second test finds an internal folder deeper down.
bool is_internal(const Module& m, const std::string& rel) {
    const std::string inside = rel.substr(m.dir.size() + 1);
    return inside.rfind("internal/", 0) == 0 || inside.find("/internal/") != std::string::npos;
}

// Other includes count as external, and only the backend rule applies to them.
bool is_project_path(const std::string& include) {
    return include.rfind("platform/", 0) == 0 || include.rfind("game/", 0) == 0 || include.rfind("app/", 0) == 0;
}

}  // namespace

// The tests on an include run in a fixed order and each one ends the work on that line, so one
// include gives at most one problem.
std::vector<std::string> check(const std::vector<Module>& graph, const fs::path& src_root, size_t* files_checked) {
    std::vector<std::string> problems;
    std::vector<fs::path> files;
    std::error_code ec;
    // The error code replaces exceptions when opening or advancing. After an error the walk stops,
    // the failure is reported, and the files found so far are still checked.
    for (auto it = fs::recursive_directory_iterator(src_root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && is_source(it->path())) files.push_back(it->path());
    if (ec) problems.push_back(src_root.string() + ": cannot read the tree");
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    // Includes files that turn out to belong to no module.
    if (files_checked) *files_checked = files.size();

    // Accepts both quotes and angle brackets, and blanks around the '#'. A line starting with "//"
    // does not match.
    static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    for (const fs::path& file : files) {
        // Forward slashes on every platform, as in the module folders.
        const std::string rel = file.lexically_relative(src_root).generic_string();
        const Module* own = module_of(graph, rel);
        if (!own) {
            problems.push_back(rel + ": belongs to no module of the graph");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, kInclude)) continue;
            const std::string include = m[1];
            const std::string where = rel + ":" + std::to_string(number) + ": ";
            if (!is_project_path(include)) {
                if (own->layer != "engine" && is_backend_header(include))
                    problems.push_back(where + own->layer + " file includes backend header <" + include + ">");
                continue;
            }
            // Project includes are resolved from the source root, not from the folder of the
            // including file.
            if (!fs::exists(src_root / include)) {
                problems.push_back(where + "includes \"" + include + "\", which is no file under the source root");
                continue;
            }
            const Module* target = module_of(graph, include);
            if (!target) {
                problems.push_back(where + "includes \"" + include + "\", which belongs to no module");
                continue;
            }
            // Comes before the internal test, so a module may use its own internal headers.
            // Comparing pointers works because both point into graph.
            if (target == own) continue;
            // Refused even if the graph lists the target as a dependency.
            if (own->layer == "engine" && target->layer != "engine") {
                problems.push_back(where + "engine module " + own->name + " includes \"" + include + "\" of " +
                                   target->layer + " module " + target->name);
                continue;
            }
            // Stands before the runner's exemption, so the runner may not reach internal headers
            // either.
            if (is_internal(*target, include)) {
                problems.push_back(where + "includes \"" + include + "\", internal to module " + target->name);
                continue;
            }
            // The runner needs no declared dependencies; engine and game modules do.
            if (own->layer == "runner") continue;
            if (std::find(own->deps.begin(), own->deps.end(), target->name) == own->deps.end())
                problems.push_back(where + "module " + own->name + " includes \"" + include + "\" of module " +
                                   target->name + ", which is not among its dependencies");
        }
    }
    return problems;
}

}  // namespace layering

// The layering check on small planted trees: each fault tree is the clean tree with one bad include.
#include <gtest/gtest.h>

#include <algorithm>

#include "layering/layering.h"

namespace {

// Checks one tree with the graph stored beside it. The paths are relative, so the tests must run
// from the directory that holds tests/. GoogleTest's ASSERT macros need a void function, hence
// EXPECT here.
std::vector<std::string> check_tree(const std::string& name) {
    const std::string root = "tests/data/layering/" + name;
    std::string error;
    const auto graph = layering::read_graph(root + "/modules.txt", error);
    EXPECT_FALSE(graph.empty()) << error;
    return layering::check(graph, root + "/src");
}

TEST(Layering, CleanTreePasses) {
    size_t files = 0;
    std::string error;
    const auto graph = layering::read_graph("tests/data/layering/clean/modules.txt", error);
    const auto problems = layering::check(graph, "tests/data/layering/clean/src", &files);
    // The message is evaluated only on failure, when the list has a first entry.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Guards against passing because no file was found.
    EXPECT_EQ(files, 9u);  // the engine's own backend and internal includes are allowed
}

// Requires exactly one problem per tree, so a fault that also trips a second rule fails.
TEST(Layering, EachPlantedFaultIsTheOneProblemReported) {
    struct Case {
        const char* tree;
        const char* problem;
    };
    // The full text is compared, including the line number, so adding a line above a planted
    // include changes the expected message.
    const Case cases[] = {
        {"backend_include",
         "game/ai/AI.cpp:3: game file includes backend header <BulletDynamics/Dynamics/btRigidBody.h>"},
        {"upward_include",
         "game/core/Tank_ID.cpp:2: module game_core includes \"game/ai/AI.h\" of module ai, which is not among its "
         "dependencies"},
        {"internal_include",
         "game/ai/AI.cpp:3: includes \"platform/physics/internal/bullet_world.h\", internal to module physics"},
        {"engine_includes_game",
         "platform/physics/physics.h:3: engine module physics includes \"game/core/Tank_ID.h\" of game module "
         "game_core"},
    };
    for (const Case& c : cases) {
        const auto problems = check_tree(c.tree);
        // Must stop the test before problems[0] is read from an empty list.
        ASSERT_EQ(problems.size(), 1u) << c.tree;
        EXPECT_EQ(problems[0], c.problem) << c.tree;
    }
}

TEST(Layering, BackendHeadersAreRecognised) {
    for (const char* h : {"btBulletDynamicsCommon.h", "BulletCollision/CollisionShapes/btBoxShape.h",
                          "recastnavigation/DetourNavMesh.h", "GL/glcorearb.h", "EGL/egl.h", "GLFW/glfw3.h", "AL/al.h",
                          "imgui.h", "stb_image.h"})
        EXPECT_TRUE(layering::is_backend_header(h)) << h;
    // "bitset" is the near miss: it starts with 'b' but not with "bt".
    for (const char* h : {"bitset", "vector", "nlohmann/json.hpp", "gtest/gtest.h"})
        EXPECT_FALSE(layering::is_backend_header(h)) << h;
}

TEST(Layering, AFileOutsideEveryModuleIsReported) {
    std::string error;
    auto graph = layering::read_graph("tests/data/layering/clean/modules.txt", error);
    // Dropping the module from the graph leaves its files on disk without an owner.
    std::erase_if(graph, [](const layering::Module& m) { return m.name == "ai"; });
    const auto problems = layering::check(graph, "tests/data/layering/clean/src");
    // Searches for the one message, since files that include headers of the removed module may be
    // reported too.
    EXPECT_NE(std::find(problems.begin(), problems.end(), "game/ai/AI.cpp: belongs to no module of the graph"),
              problems.end());
}

}  // namespace

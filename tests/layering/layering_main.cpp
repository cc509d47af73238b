// layering_check GRAPH SRC_ROOT: prints every broken include rule; exit status 1 when there is one.
#include <cstdio>

#include "layering/layering.h"

// Exit status 2 means that the check could not run, through wrong arguments or an unusable graph,
// and so differs from status 1 for broken rules.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: layering_check MODULE_GRAPH SOURCE_ROOT\n");
        return 2;
    }
    std::string error;
    const auto graph = layering::read_graph(argv[1], error);
    // An empty graph is how read_graph signals failure, with the reason in error.
    if (graph.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    size_t files = 0;
    const auto problems = layering::check(graph, argv[2], &files);
    for (const auto& p : problems) std::printf("%s\n", p.c_str());
    std::printf("%zu files of %zu modules checked, %zu problems\n", files, graph.size(), problems.size());
    return problems.empty() ? 0 : 1;
}

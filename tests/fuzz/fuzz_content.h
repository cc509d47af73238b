#pragma once
// Shared by the fuzz targets: a private copy of the game's content/ (so that templates, meshes and the
// scene list resolve as in a game) with a folder for the input under test.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tg::fuzz {

namespace fs = std::filesystem;

// The copy, made once per process: <tmp>/tg_fuzz_<pid>/content with content/fuzz/ for inputs.
inline const fs::path& content_copy() {
    static const fs::path root = [] {
        const fs::path dir = fs::temp_directory_path() / ("tg_fuzz_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(fs::path(TG_SOURCE_DIR) / "content", dir / "content", fs::copy_options::recursive);
        fs::create_directories(dir / "content" / "fuzz");
        // The copy goes when the process ends normally; a crash leaves it for a look.
        static const fs::path keep = dir;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(keep, ec);
        });
        return dir / "content";
    }();
    return root;
}

// The copy, then the tests' content (for the templates of seeds from tests/data/content).
inline std::vector<fs::path> content_roots() {
    return {content_copy(), fs::path(TG_SOURCE_DIR) / "tests" / "data" / "content"};
}

inline fs::path write_input(const std::string& name, const uint8_t* data, size_t size) {
    const fs::path p = content_copy() / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return p;
}

}  // namespace tg::fuzz

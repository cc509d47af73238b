/*
 * Turns content paths into files and back by trying the roots in order. resolve first checks the
 * path's text, then follows links on disk, because text alone can't show where a link leads;
 * relative makes the reverse trip.
 */
#include "platform/scene/content_path.h"

#include <cstdlib>

namespace tg {

namespace fs = std::filesystem;

ContentRoots::ContentRoots() {
    // The environment's folder comes first, so its files hide files of the same path under
    // "content", which stays as the fallback.
    if (const char* env = std::getenv("TANKGAME_CONTENT"); env && *env) roots_.emplace_back(env);
    roots_.emplace_back("content");
}

bool is_safe_content_path(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    if (path.front() == '/' || path.front() == '\\') return false;
    if (path.size() > 1 && path[1] == ':') return false;  // a drive letter
    // Counts folders below the root: "a/../b" goes 1, 0, 1 and passes, while "a/../../b" goes 1,
    // 0, -1 and is refused.
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

std::optional<fs::path> ContentRoots::resolve(std::string_view content_path, std::string& error) const {
    if (!is_safe_content_path(content_path)) {
        error = "'" + std::string(content_path) + "' is not a path inside the content folders";
        return std::nullopt;
    }
    for (const auto& root : roots_) {
        std::error_code ec;
        const fs::path candidate = (root / fs::path(std::string(content_path))).lexically_normal();
        if (!fs::is_regular_file(candidate, ec)) continue;
        // A symbolic link may still point out of the folder; follow it and check where it lands.
        const fs::path real = fs::canonical(candidate, ec);
        const fs::path real_root = fs::canonical(root, ec);
        if (ec) continue;
        // For root /data, /data/a/b gives "a/b", but /etc/x gives "../etc/x". A link that leads
        // out ends the search; later roots aren't tried.
        auto rel = real.lexically_relative(real_root);
        if (rel.empty() || *rel.begin() == "..") {
            error = "'" + std::string(content_path) + "' leads outside the content folders";
            return std::nullopt;
        }
        return candidate;
    }
    error = "'" + std::string(content_path) + "' was not found in the content folders";
    return std::nullopt;
}

std::string ContentRoots::relative(const fs::path& file) const {
    std::error_code ec;
    // Unlike canonical, weakly_canonical also accepts a file that doesn't exist yet.
    const fs::path real = fs::weakly_canonical(file, ec);
    for (const auto& root : roots_) {
        const fs::path real_root = fs::weakly_canonical(root, ec);
        auto rel = real.lexically_relative(real_root);
        if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return {};
}

}  // namespace tg

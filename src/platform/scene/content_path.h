#pragma once
// Content paths: every asset a scene names (templates, meshes, sounds...) is a relative path inside
// one of the content folders. Paths come from content, which must never reach arbitrary files, so
// absolute paths and ".." steps that leave the folder are refused.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tg {

class ContentRoots {
public:
    ContentRoots();  // the folder "content" under the working directory, or $TANKGAME_CONTENT
    explicit ContentRoots(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}
    // The file a content path names, if the path is acceptable and the file exists in some root.
    // `error` tells why not.
    std::optional<std::filesystem::path> resolve(std::string_view content_path, std::string& error) const;
    // The content path of a file inside a root ("vehicles/tank.json"), or empty when outside.
    std::string relative(const std::filesystem::path& file) const;
    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    void add(std::filesystem::path root) { roots_.push_back(std::move(root)); }

private:
    std::vector<std::filesystem::path> roots_;
};

// A content path is acceptable when it is relative and no ".." step climbs out of its root.
bool is_safe_content_path(std::string_view path);

}  // namespace tg

/*
 * Pours the file's stream buffer into a string stream; an empty file yields an empty string, not
 * nullopt.
 */
#include "platform/world/text_file.h"

#include <fstream>
#include <sstream>

namespace tg {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(ss).str();
}

}  // namespace tg

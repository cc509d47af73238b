#pragma once
// Reading a whole file into a string, byte for byte (no line-end translation).
#include <filesystem>
#include <optional>
#include <string>

namespace tg {

// Empty when the file cannot be opened or read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace tg

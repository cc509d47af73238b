#pragma once
// The tankgame command line: run a scene headless, validate content, list scenes and components.
#include <string>
#include <vector>

namespace tg {

int run_command_line(const std::vector<std::string>& args);

}  // namespace tg

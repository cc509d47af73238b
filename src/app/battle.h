#pragma once
// `tankgame battle`: batch battles of one scene over consecutive seeds, in parallel processes.
#include <string>
#include <vector>

namespace tg {

// The arguments after "battle".
int run_battle_command(const std::vector<std::string>& args);

}  // namespace tg

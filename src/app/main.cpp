/*
 * Hands the arguments after the program name to the command dispatcher.
 */
#include <string>
#include <vector>

#include "app/runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tg::run_command_line(args);
}

/*
 * Reports a failed assertion on stderr and ends the process.
 */
#include "platform/world/assert.h"

#include <cstdio>
#include <cstdlib>

namespace tg::detail {

void assertion_failed(const char* condition, const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, what, condition);
    // abort need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

}  // namespace tg::detail

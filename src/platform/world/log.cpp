/*
 * Keeps every written line in order, optionally echoing it to stderr, and answers queries by
 * scanning the kept lines for an exact match of level and whole text.
 */
#include "platform/world/log.h"

#include <cstdio>

namespace tg {

const char* to_string(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string text) {
    // Echo before storing, because the push below moves the text away.
    if (echo_) std::fprintf(stderr, "[%s] %s\n", to_string(level), text.c_str());
    lines_.push_back({level, std::move(text)});
}

bool Log::contains(LogLevel level, std::string_view text) const { return count(level, text) > 0; }

int Log::count(LogLevel level, std::string_view text) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.level == level && l.text == text) ++n;
    return n;
}

}  // namespace tg

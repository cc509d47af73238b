#pragma once
// The engine's debug log. Every line is kept so that tests can assert on exact texts, and echoed to
// stderr unless the world was asked to keep quiet.
#include <string>
#include <string_view>
#include <vector>

namespace tg {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

const char* to_string(LogLevel level);

class Log {
public:
    void info(std::string text) { write(LogLevel::Info, std::move(text)); }
    void warning(std::string text) { write(LogLevel::Warning, std::move(text)); }
    void error(std::string text) { write(LogLevel::Error, std::move(text)); }
    void write(LogLevel level, std::string text);

    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(LogLevel level, std::string_view text) const;
    int count(LogLevel level, std::string_view text) const;
    void clear() { lines_.clear(); }
    void set_echo(bool echo) { echo_ = echo; }
    bool echo() const { return echo_; }

private:
    std::vector<LogLine> lines_;
    bool echo_ = true;
};

}  // namespace tg

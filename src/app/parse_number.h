// Numbers from the command line: the whole argument must be the number, and a real one finite.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace tg {

template <class T>
bool parse_number(const std::string& s, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        char* end = nullptr;
        out = T(std::strtod(s.c_str(), &end));
        return end && *end == '\0' && !s.empty() && std::isfinite(double(out));
    } else {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size();
    }
}

}  // namespace tg

#include "platform/world/time.h"

#include <cmath>

namespace tg {

void Time::set_fixed_delta(float seconds) {
    // A zero or negative step would spin the accumulator forever; keep the old one.
    if (std::isfinite(seconds) && seconds >= 1e-4f) fixed_delta_ = seconds;
}

void Time::set_scale(float scale) {
    if (std::isfinite(scale) && scale >= 0) scale_ = scale;
}

}  // namespace tg

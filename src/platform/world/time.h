#pragma once
// Game time as the frame loop keeps it. Game time follows the time scale; unscaled time does not.

#include <cstdint>

namespace tg {

class Time {
public:
    // Scaled length of this frame; inside a physics step, the step length.
    float delta() const { return in_physics_step_ ? fixed_delta_ : delta_; }
    float unscaled_delta() const { return unscaled_delta_; }
    float fixed_delta() const { return fixed_delta_; }
    void set_fixed_delta(float seconds);
    float scale() const { return scale_; }
    void set_scale(float scale);
    // Longest frame the loop accepts; a longer one (a hitch, a debugger stop) counts as this long.
    float max_delta() const { return max_delta_; }
    void set_max_delta(float seconds) { max_delta_ = seconds > 0 ? seconds : max_delta_; }
    // Game seconds since play began; inside a physics step, the time of that step.
    double now() const { return in_physics_step_ ? fixed_now_ : now_; }
    double unscaled_now() const { return unscaled_now_; }
    uint64_t frame_count() const { return frame_count_; }
    uint64_t physics_step_count() const { return physics_steps_; }
    // Game time the last physics step simulated up to; now() runs ahead of it by less than one step.
    double last_step_time() const { return fixed_now_; }
    bool in_physics_step() const { return in_physics_step_; }

private:
    friend class World;
    float delta_ = 0, unscaled_delta_ = 0, fixed_delta_ = 0.02f, scale_ = 1, max_delta_ = 1.0f / 3.0f;
    double now_ = 0, fixed_now_ = 0, unscaled_now_ = 0, accumulator_ = 0;
    uint64_t frame_count_ = 0, physics_steps_ = 0;
    bool in_physics_step_ = false;
};

}  // namespace tg

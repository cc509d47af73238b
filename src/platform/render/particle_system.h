#pragma once
// A simple CPU particle system: emits camera-facing quads from its object along its forward axis
// (within a cone), moves them with their start velocity and optional gravity, and fades them out over
// their lifetime. Simulated after the late update of every frame in scaled game time, so it stands
// still while the game is paused.
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vec.h"
#include "platform/render/drawable.h"
#include "platform/world/random.h"

namespace tg {

class ParticleSystem : public Drawable {
public:
    float duration = 5;  // seconds of emission per cycle
    bool looping = true;
    bool play_on_awake = true;
    float start_lifetime = 5;
    float start_speed = 5;
    float start_size = 1;
    Color start_color = Color::white();
    float emission_rate = 10;  // particles per second while emitting
    int burst_count = 0;       // particles emitted at once at the start of each cycle
    int max_particles = 1000;
    float gravity_modifier = 0;  // multiple of the standard gravity (9.81 down)
    float cone_angle = 25;       // half-angle of the emission cone, degrees
    bool fade_out = true;        // alpha falls to 0 over each particle's life
    // Variety and change over a particle's life: smoke that spreads as it rises, a fireball that
    // cools from yellow to red.
    float start_size_spread = 0;   // each start size differs by up to this fraction either way
    float start_speed_spread = 0;  // each start speed likewise
    float size_over_life = 1;      // the size at the end of a life, a multiple of the start size
    bool color_over_life = false;  // the colour goes from start_color to end_color over each life
    Color end_color = Color::white();

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age = 0;
        float lifetime = 1;
        float size = 1;
        float start_size = 1;
        Color color;
    };

    // Starts a new cycle of emission; does nothing while the system is already emitting.
    void play();
    // Ends emission; the particles in flight live out their lifetime unless `clear` is set.
    void stop(bool clear = false);
    void clear() { particles_.clear(); }
    // Emits `count` particles at once.
    void emit(int count);

    // True from play() until emission has ended (stop(), or the duration ran out without looping)
    // and the last particle has died.
    bool is_playing() const { return playing_; }
    bool is_stopped() const { return !playing_; }
    bool is_emitting() const { return playing_ && emitting_; }
    // Seconds into the current cycle.
    float time() const { return elapsed_; }
    int particle_count() const { return int(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    Bounds bounds() const override;

    void on_enable() override;
    void on_late_update() override;

private:
    void spawn();
    std::vector<Particle> particles_;
    Random random_{0x9e3779b97f4a7c15ull};
    float elapsed_ = 0;
    float to_emit_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
    bool awoken_ = false;
};

}  // namespace tg

// Lights, trails and particle systems: the small renderer components.
#include <algorithm>
#include <cmath>

#include "platform/math/quat.h"
#include "platform/render/light.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/render/trail_renderer.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(Light, "Light") {
    t.field("light_type", &Light::type);  // "type" names the component in scene files
    t.field("color", &Light::color);
    t.field("intensity", &Light::intensity);
    t.field("range", &Light::range);
}

void Light::on_enable() {
    // The registered_ check keeps a light that is enabled again from being added to the renderer
    // twice.
    if (!registered_) world().subsystem<Renderer>().add(*this);
}

// ---- TrailRenderer ----

TG_COMPONENT(TrailRenderer, "TrailRenderer") {
    t.field("materials", &TrailRenderer::materials);
    t.field("time", &TrailRenderer::time);
    t.field("start_width", &TrailRenderer::start_width);
    t.field("end_width", &TrailRenderer::end_width);
    t.field("min_vertex_distance", &TrailRenderer::min_vertex_distance);
    t.field("emitting", &TrailRenderer::emitting);
    t.field("start_color", &TrailRenderer::start_color);
    t.field("end_color", &TrailRenderer::end_color);
}

// Points are appended in time order, so the expired ones sit at the front and trimming can stop at
// the first that is young enough. Trimming comes before the emitting check, so a trail that has
// stopped emitting still shrinks away.
void TrailRenderer::on_late_update() {
    const double now = world().time().now();
    const double life = std::isfinite(time) ? double(time) : 0.0;
    while (!points_.empty() && now - points_.front().time > life) points_.pop_front();
    if (!emitting) return;
    const Vec3 p = object().position();
    // A position that is not finite would spoil the bounds, and every later distance test against
    // it would fail, so that no further point was stored.
    if (!is_finite(p)) return;
    const float min_d = std::isfinite(min_vertex_distance) ? std::max(0.0f, min_vertex_distance) : 0.1f;
    // The distance is taken from the last stored point, not from last frame's position, so slow
    // movement adds up: at 0.04 a frame and a minimum of 0.1, a point is stored on the third
    // frame, at 0.12.
    if (points_.empty() || distance(points_.back().position, p) >= min_d) points_.push_back({p, now});
}

Bounds TrailRenderer::bounds() const {
    Bounds b{object().position(), Vec3{}};
    for (const Point& p : points_) b.encapsulate(p.position);
    // Widths may be negative or grow towards the tail, so the larger magnitude pads the box on
    // every side.
    const float w = std::max(std::fabs(start_width), std::fabs(end_width));
    if (std::isfinite(w)) b.expand(w);
    return b;
}

// ---- ParticleSystem ----

TG_COMPONENT(ParticleSystem, "ParticleSystem") {
    t.field("materials", &ParticleSystem::materials);
    t.field("duration", &ParticleSystem::duration);
    t.field("looping", &ParticleSystem::looping);
    t.field("play_on_awake", &ParticleSystem::play_on_awake);
    t.field("start_lifetime", &ParticleSystem::start_lifetime);
    t.field("start_speed", &ParticleSystem::start_speed);
    t.field("start_size", &ParticleSystem::start_size);
    t.field("start_color", &ParticleSystem::start_color);
    t.field("emission_rate", &ParticleSystem::emission_rate);
    t.field("burst_count", &ParticleSystem::burst_count);
    t.field("max_particles", &ParticleSystem::max_particles);
    t.field("gravity_modifier", &ParticleSystem::gravity_modifier);
    t.field("cone_angle", &ParticleSystem::cone_angle);
    t.field("fade_out", &ParticleSystem::fade_out);
    t.field("start_size_spread", &ParticleSystem::start_size_spread);
    t.field("start_speed_spread", &ParticleSystem::start_speed_spread);
    t.field("size_over_life", &ParticleSystem::size_over_life);
    t.field("color_over_life", &ParticleSystem::color_over_life);
    t.field("end_color", &ParticleSystem::end_color);
}

void ParticleSystem::on_enable() {
    Drawable::on_enable();
    // Only the first enable may start the system; enabling it again later neither restarts it nor
    // repeats the burst.
    if (!awoken_) {
        awoken_ = true;
        if (play_on_awake) play();
    }
}

void ParticleSystem::play() {
    // Does nothing while emission is running. After a stop() that left particles in flight, it
    // starts a new cycle and keeps those particles.
    if (playing_ && emitting_) return;
    playing_ = true;
    emitting_ = true;
    elapsed_ = 0;
    to_emit_ = 0;
    if (burst_count > 0) emit(burst_count);
}

// Without clearing, particles in flight live out their time and playing_ stays true until
// on_late_update() finds none left.
void ParticleSystem::stop(bool clear_particles) {
    emitting_ = false;
    if (clear_particles) particles_.clear();
    if (particles_.empty()) playing_ = false;
}

void ParticleSystem::emit(int count) {
    // Particles beyond max_particles are dropped, not postponed; a negative limit counts as zero.
    // Nothing here depends on playing_, so a direct call also works on a stopped system.
    for (int i = 0; i < count && int(particles_.size()) < std::max(0, max_particles); ++i) spawn();
}

void ParticleSystem::spawn() {
    // A direction inside the cone around the object's forward axis, uniform over the cone's cap.
    const float half = std::isfinite(cone_angle) ? clamp(cone_angle, 0.0f, 180.0f) * kDeg2Rad : 0.0f;
    // Area on a sphere's cap grows evenly with the cosine, so the cosine is drawn evenly rather
    // than the angle. For a cone_angle of 60 the cosine runs from 1 to 0.5, and a draw of 0.5
    // gives 0.75, about 41 degrees off the axis.
    const float cos_t = 1.0f - random_.value() * (1.0f - std::cos(half));
    const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
    const float phi = random_.value() * 2.0f * kPi;
    const Vec3 local{sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t};
    // Spreads draw from the generator only when set, so that systems without them emit as before.
    auto spread = [&](float amount) {
        // An amount of 0.2 turns a draw of 0 into 0.8 and a draw of 1 into 1.2. Clamping the
        // amount to 1 keeps the factor from going negative.
        return std::isfinite(amount) && amount > 0 ? 1.0f + clamp(amount, 0.0f, 1.0f) * (2 * random_.value() - 1)
                                                   : 1.0f;
    };
    Particle p;
    p.position = object().position();
    const float speed = (std::isfinite(start_speed) ? start_speed : 0.0f) * spread(start_speed_spread);
    // Velocity and position are in world space, so particles already emitted do not follow the
    // object when it moves or turns.
    p.velocity = object().rotation() * local * speed;
    p.lifetime = std::isfinite(start_lifetime) ? std::max(0.0f, start_lifetime) : 0.0f;
    p.size = (std::isfinite(start_size) ? start_size : 1.0f) * spread(start_size_spread);
    // Kept apart from size because growth is worked out from the starting value each frame;
    // scaling size itself would compound.
    p.start_size = p.size;
    p.color = start_color;
    particles_.push_back(p);
}

void ParticleSystem::on_late_update() {
    const float dt = world().time().delta();
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!(dt > 0)) return;
    // Age and move what is in flight first, so that new particles start at the emitter this frame.
    const Vec3 g = Vec3{0, -9.81f, 0} * (std::isfinite(gravity_modifier) ? gravity_modifier : 0.0f);
    const float grow = std::isfinite(size_over_life) ? size_over_life : 1.0f;
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        const float t = p.lifetime > 0 ? clamp01(p.age / p.lifetime) : 1.0f;
        // With size_over_life at 3, a particle halfway through its life has twice its starting
        // size.
        if (grow != 1) p.size = p.start_size * (1 + (grow - 1) * t);
        if (color_over_life)
            p.color = Color{
                start_color.r + (end_color.r - start_color.r) * t, start_color.g + (end_color.g - start_color.g) * t,
                start_color.b + (end_color.b - start_color.b) * t, start_color.a + (end_color.a - start_color.a) * t};
    }
    // Dead particles go before emission, so the places they free under max_particles can be filled
    // in the same frame.
    particles_.erase(
        std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
        particles_.end());
    if (playing_ && emitting_) {
        // A cycle of 0 ends a system that does not loop at its first update, leaving just its
        // burst; a looping one emits on without repeating the burst.
        const float cycle = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
        float emit_time = dt;
        if (!looping && elapsed_ + dt >= cycle) {
            // Emission ends with the duration; only the part of this frame inside it emits.
            emit_time = std::max(0.0f, cycle - elapsed_);
            emitting_ = false;
        }
        const float rate = std::isfinite(emission_rate) ? std::max(0.0f, emission_rate) : 0.0f;
        // The fraction is carried over, so low rates still emit: at 10 a second and steps of
        // 0.016, each frame adds 0.16, and the seventh reaches 1.12, emits one and keeps 0.12.
        to_emit_ += rate * emit_time;
        const int n = int(to_emit_);
        to_emit_ -= float(n);
        emit(n);
        elapsed_ += dt;
        if (looping && cycle > 0 && elapsed_ >= cycle) {
            // The remainder keeps the overshoot, so cycles do not drift. A frame that spans
            // several cycles still gives one burst.
            elapsed_ = std::fmod(elapsed_, cycle);
            if (burst_count > 0) emit(burst_count);
        }
        if (!emitting_) elapsed_ = std::min(elapsed_, cycle);
    }
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

Bounds ParticleSystem::bounds() const {
    Bounds b{object().position(), Vec3{}};
    float size = 0;
    for (const Particle& p : particles_) {
        b.encapsulate(p.position);
        // The full size is a sufficient margin: a quad reaches half its size along each axis, so
        // its corners lie about 0.71 of the size from the centre.
        size = std::max(size, std::fabs(p.size));
    }
    if (std::isfinite(size)) b.expand(size);
    return b;
}

}  // namespace tg

#include "game/combat/Bullet_Control_CS.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "game/combat/Damage_Control_CS.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_renderer.h"
#include "platform/world/world.h"

namespace tg {

namespace {

std::string number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

void spawn(World& world, const Ref<GameObject>& effect, Vec3 at) {
    if (const GameObject* e = effect.get()) world.instantiate(*e, at, Quat::identity());
}

}  // namespace

float Bullet_Control_CS::AP_Energy(Vec3 velocity, Vec3 normal, float mass, float attackMultiplier) {
    float theta = 0;
    if (length(normal) * length(velocity) >= 1e-15f) {
        const float c = std::clamp(dot(normal, velocity) / (length(normal) * length(velocity)), -1.0f, 1.0f);
        theta = std::acos(c) * kRad2Deg;
    }
    const float factor = std::min(1.0f, std::sqrt(std::fabs(90 - theta) / 90));
    return factor * 0.5f * mass * length_sq(velocity) * attackMultiplier;
}

void Bullet_Control_CS::on_create() {
    thisTransform = &object();
    thisRigidbody = object().get<RigidBody>();
    physics = &world().subsystem<Physics>();
}

void Bullet_Control_CS::on_start() {
    const GameObject& o = object();
    const Vec3 scale = o.lossy_scale();
    if (const auto* box = o.get<BoxCollider>())
        noseLength = std::fabs(box->center.z * scale.z) + std::fabs(box->size.z * scale.z) * 0.5f;
    else if (const auto* sphere = o.get<SphereCollider>())
        noseLength = std::fabs(sphere->radius) * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    if (!std::isfinite(noseLength)) noseLength = 0;
    // A lifetime that never ends keeps the shell; anything else, zero included, removes it in time.
    if (!(std::isinf(Delete_Time) && Delete_Time > 0))
        world().destroy(object(), std::isnan(Delete_Time) ? 0 : Delete_Time);
}

void Bullet_Control_CS::on_physics_step() {
    if (!isLiving) return;
    RigidBody* body = thisRigidbody.get();
    if (!body) return;
    GameObject& o = object();
    const Vec3 velocity = body->velocity();
    // Once a surface lies ahead the step that reaches it may already have met it (the solver's response
    // or the swept motion change the velocity): the hit is judged by the approach.
    if (isDetecting) flightVelocity = velocity;
    const Vec3 position = o.position();
    if (length_sq(velocity) > 1e-12f) o.set_rotation(look_rotation(velocity));  // as look_at(position + velocity)
    if (isDetecting) {
        const float speed = length(velocity);
        const float travel = speed * world().time().delta();
        if (!(travel > 0)) return;  // at rest: nothing lies ahead this step
        // The ray reaches as far as the nose will go: a surface that only the nose meets in this step
        // would otherwise be met first by the swept motion, which cuts the shell's speed short of it.
        auto hit = physics->raycast(position, velocity, travel + noseLength, layerMask, QueryTriggers::Collide, body);
        if (hit) {
            nextPos = hit->point;
            rayHitObject = hit->object;
            rayHitNormal = hit->normal;
            isDetecting = false;
        }
    } else {
        // The surface found last step: the shell is there now, whether or not the step reached it.
        o.set_position(nextPos);
        Hit(rayHitObject.get(), rayHitNormal);
    }
}

void Bullet_Control_CS::on_collision_enter(const Collision& collision) {
    if (!isLiving) return;
    const Vec3 normal = collision.contacts.empty() ? Vec3{} : collision.contacts.front().normal;
    // The contact's response has already turned the shell: the hit is judged by its flight before
    // the step (flightVelocity), not by the rebound.
    Hit(collision.object, normal);
}

void Bullet_Control_CS::Hit(GameObject* hitObject, Vec3 normal) {
    if (!isLiving) return;
    isLiving = false;
    struckObject = hitObject;
    World& w = world();
    GameObject& o = object();
    if (Type == kHE) {
        if (auto* renderer = o.get<MeshRenderer>()) {
            renderer->set_enabled(false);
            w.destroy(*renderer);
        }
        if (auto* body = o.get<RigidBody>()) w.destroy_now(*body);
        for (Collider* c : o.get_all<Collider>()) w.destroy_now(*c);
        spawn(w, Explosion_Object, o.position());
    }
    if (hitObject && hitObject->alive()) {
        if (auto* damage = hitObject->get<Damage_Control_CS>()) {
            if (Type == kAP) {
                spawn(w, Ricochet_Object, o.position());
                const RigidBody* body = thisRigidbody.get();
                const float mass = body ? body->mass : 0;
                const Vec3 v = length_sq(flightVelocity) > 0 || !body ? flightVelocity : body->velocity();
                const float energy = AP_Energy(v, normal, mass, Attack_Multiplier);
                if (Debug_Flag) w.log().info("AP Damage " + number(energy) + " on " + hitObject->name());
                if (damage->Breaker(energy)) {
                    w.destroy_now(o);
                    return;
                }
            } else if (Type == kHE) {
                Explosion_Force *= Attack_Multiplier;
                if (Debug_Flag) w.log().info("HE Damage " + number(Explosion_Force) + " on " + hitObject->name());
                damage->Breaker(Explosion_Force);
            }
        } else if (Type == kAP) {
            spawn(w, Impact_Object, o.position());
            // Spent, it stays stuck where it struck. Its body goes: left with its flight speed it would
            // carry on through a triangle-mesh ground, which has no depth to stop it, and at rest a
            // shell's small box does not lie on such a ground but sinks through it.
            for (Collider* c : o.get_all<Collider>()) w.destroy_now(*c);
            if (RigidBody* body = thisRigidbody.get()) w.destroy_now(*body);
            return;
        }
    }
    Explode();
}

void Bullet_Control_CS::Explode() {
    World& w = world();
    GameObject& o = object();
    if (Explosion_Radius > 0 && std::isfinite(Explosion_Radius)) {
        for (Collider* c : w.subsystem<Physics>().overlap_sphere(o.position(), Explosion_Radius, layerMask)) {
            Ref<Collider> alive(c);
            if (alive) Add_Explosion_Force(*c);
        }
    }
    const float linger = Explosion_Radius * 0.01f;
    w.destroy(o, std::isfinite(linger) ? linger : 0);
}

void Bullet_Control_CS::Add_Explosion_Force(Collider& collider) {
    GameObject& target = collider.object();
    const Vec3 origin = object().position();
    const Vec3 offset = target.position() - origin;
    // A part right at the centre has no direction to be pushed in, and no ray to test its cover.
    if (length(offset) <= 1e-5f) return;
    const Vec3 d = normalized(offset);
    auto hit = world().subsystem<Physics>().raycast(origin, d, Explosion_Radius, layerMask);
    if (!hit || hit->collider.get() != &collider) return;
    const float k = std::pow((Explosion_Radius - hit->distance) / Explosion_Radius, 2.0f);
    if (auto* body = target.get<RigidBody>()) body->add_force(d * Explosion_Force * k);
    if (auto* damage = target.get<Damage_Control_CS>()) damage->Breaker(k * Explosion_Force);
}

TG_COMPONENT(Bullet_Control_CS, "Bullet_Control_CS") {
    using B = Bullet_Control_CS;
    t.field("Type", &B::Type);
    t.field("Delete_Time", &B::Delete_Time);
    t.field("Explosion_Force", &B::Explosion_Force);
    t.field("Explosion_Radius", &B::Explosion_Radius);
    t.field("Impact_Object", &B::Impact_Object);
    t.field("Ricochet_Object", &B::Ricochet_Object);
    t.field("Explosion_Object", &B::Explosion_Object);
    t.field("Attack_Multiplier", &B::Attack_Multiplier);
    t.field("Debug_Flag", &B::Debug_Flag);
    t.private_state("isLiving", &B::is_living);
    t.private_state("struckObject", [](const B& c) { return Ref<GameObject>(c.struck_object()); });
}

}  // namespace tg

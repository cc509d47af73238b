#include <cstring>

#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

void Physics::hash_state(uint64_t& h) const {
    // Transforms are hashed by the caller; what only the simulation knows is how the bodies move.
    auto mix = [&h](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    for (RigidBody* b : world_.find_components<RigidBody>(true)) {
        const Vec3 v = b->velocity(), w = b->angular_velocity();
        for (float f : {v.x, v.y, v.z, w.x, w.y, w.z}) mix(f);
    }
}

}  // namespace tg

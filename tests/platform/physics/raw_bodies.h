#pragma once
// Rigid bodies in a raw Bullet world, for the tests that hold the engine's own solver pieces against the
// library's: each body starts at a point, never sleeps, and leaves the world with its owner.
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tg::testing {

// Whether two vectors hold the same floats, bit for bit.
inline bool same_bits(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a[0], &b[0], 3 * sizeof(float)) == 0;
}

class RawBodies {
public:
    explicit RawBodies(btDynamicsWorld& world) : world_(world) {}
    RawBodies(const RawBodies&) = delete;
    RawBodies& operator=(const RawBodies&) = delete;
    ~RawBodies() {
        for (auto& b : bodies_) world_.removeRigidBody(b.get());
    }

    btRigidBody* add(float mass, btCollisionShape* shape, btVector3 at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(at);
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        bodies_.back()->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(bodies_.back().get());
        return bodies_.back().get();
    }
    size_t size() const { return bodies_.size(); }
    btRigidBody* operator[](size_t i) const { return bodies_[i].get(); }

private:
    btDynamicsWorld& world_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

}  // namespace tg::testing

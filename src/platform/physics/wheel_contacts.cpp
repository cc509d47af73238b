// Contacts between spheres and boxes that are both on moving bodies: a road wheel on the links of a
// physical belt, a roller under the return run. Bullet's general convex pair test (GJK) answers these
// at many times the cost of the closed-form sphere-box test, and a belt tank has about a hundred such
// pairs in reach every step, most of them not touching. Between a sphere and a box face both find the
// same point, normal and depth.
//
// A sphere on static or kinematic ground (the wheels of a tank without a physical belt, a belt-less
// wheel whose belt has broken) keeps the general test: its contacts are what the suspensions of those
// vehicles were tuned on.
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>

#include "platform/physics/internal/physics_impl.h"

namespace tg {

namespace physics_internal {

namespace {

bool moves(const btCollisionObjectWrapper* w) { return !w->getCollisionObject()->isStaticOrKinematicObject(); }

struct WheelOnBeltCreateFunc : btCollisionAlgorithmCreateFunc {
    btSphereBoxCollisionAlgorithm::CreateFunc closed_form;

    explicit WheelOnBeltCreateFunc(bool swapped) { m_swapped = closed_form.m_swapped = swapped; }

    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
        if (moves(w0) && moves(w1)) return closed_form.CreateCollisionAlgorithm(ci, w0, w1);
        // The configuration still holds the general test the dispatcher was made with.
        auto* dispatcher = static_cast<btCollisionDispatcher*>(ci.m_dispatcher1);
        return dispatcher->getCollisionConfiguration()
            ->getCollisionAlgorithmCreateFunc(w0->getCollisionShape()->getShapeType(),
                                              w1->getCollisionShape()->getShapeType())
            ->CreateCollisionAlgorithm(ci, w0, w1);
    }
};

}  // namespace

void use_wheel_contacts(btCollisionDispatcher& dispatcher) {
    static WheelOnBeltCreateFunc sphere_box(false), box_sphere(true);
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphere_box);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &box_sphere);
}

}  // namespace physics_internal

}  // namespace tg

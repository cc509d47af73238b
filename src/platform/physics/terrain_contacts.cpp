// Contacts between boxes and heightfield terrain. Bullet meets a box on a heightfield one triangle at a
// time, and a triangle has no inside: once a thin box (a track link a few centimetres thick, pressed
// into the ground under a road wheel) sinks past its own middle, the shortest way out is downwards and
// the solver pushes it through. Ground has a side that is solid, so these contacts are made against the
// surface itself: every corner of the box that is below it, and every terrain vertex that pokes into
// the box's underside, is pushed out upwards, however deep it went.
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "platform/physics/internal/physics_impl.h"

namespace tg {

namespace physics_internal {

namespace {

struct SurfaceTriangle {
    btVector3 v[3];
    btVector3 normal;  // facing up, out of the ground
};

// The terrain's triangles under a box, in the terrain's own frame.
struct CollectTriangles : btTriangleCallback {
    btAlignedObjectArray<SurfaceTriangle>* out = nullptr;
    void processTriangle(btVector3* t, int, int) override {
        SurfaceTriangle s;
        s.v[0] = t[0];
        s.v[1] = t[1];
        s.v[2] = t[2];
        btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
        const btScalar len = n.length();
        if (len < btScalar(1e-9)) return;
        n /= len;
        if (n.y() < 0) n = -n;
        s.normal = n;
        out->push_back(s);
    }
};

// Whether p lies over the triangle, seen from above.
bool over(const SurfaceTriangle& t, const btVector3& p) {
    auto side = [](const btVector3& a, const btVector3& b, const btVector3& q) {
        return (b.x() - a.x()) * (q.z() - a.z()) - (b.z() - a.z()) * (q.x() - a.x());
    };
    const btScalar d0 = side(t.v[0], t.v[1], p), d1 = side(t.v[1], t.v[2], p), d2 = side(t.v[2], t.v[0], p);
    const btScalar eps = btScalar(-1e-6);
    return (d0 >= eps && d1 >= eps && d2 >= eps) || (d0 <= -eps && d1 <= -eps && d2 <= -eps);
}

class BoxTerrainAlgorithm : public btActivatingCollisionAlgorithm {
public:
    BoxTerrainAlgorithm(btPersistentManifold* shared, const btCollisionAlgorithmConstructionInfo& ci,
                        const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1)
        : btActivatingCollisionAlgorithm(ci, w0, w1), manifold_(shared) {
        if (!manifold_) {
            manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
            own_ = true;
        }
    }
    ~BoxTerrainAlgorithm() override {
        if (own_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        if (!manifold_) return;
        const bool box_first = w0->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
        const btCollisionObjectWrapper* bw = box_first ? w0 : w1;
        const btCollisionObjectWrapper* tw = box_first ? w1 : w0;
        const auto* box = static_cast<const btBoxShape*>(bw->getCollisionShape());
        const auto* ground = static_cast<const btHeightfieldTerrainShape*>(tw->getCollisionShape());
        result->setPersistentManifold(manifold_);
        const btScalar reach = manifold_->getContactBreakingThreshold();

        const btTransform& tt = tw->getWorldTransform();
        const btTransform local = tt.inverseTimes(bw->getWorldTransform());  // the box in the terrain's frame
        const btVector3 half = box->getHalfExtentsWithMargin();
        const btMatrix3x3& axes = local.getBasis();
        const btVector3 extent(half.dot(axes.getRow(0).absolute()), half.dot(axes.getRow(1).absolute()),
                               half.dot(axes.getRow(2).absolute()));
        const btVector3 centre = local.getOrigin();
        // Downwards without limit: a corner that has gone through still finds the surface above it.
        const btVector3 lo = centre - extent - btVector3(reach, btScalar(1e4), reach);
        const btVector3 hi = centre + extent + btVector3(reach, reach, reach);
        triangles_.resize(0);
        CollectTriangles collect;
        collect.out = &triangles_;
        ground->processAllTriangles(&collect, lo, hi);
        if (triangles_.size() == 0) {
            if (own_) result->refreshContactPoints();
            return;
        }

        auto add = [&](const btVector3& on_ground, const btVector3& up, btScalar depth) {
            const btVector3 p = tt * on_ground;
            const btVector3 n = tt.getBasis() * up;
            if (box_first)
                result->addContactPoint(n, p, depth);
            else
                result->addContactPoint(-n, p + n * depth, depth);
        };

        // Corners below (or just above) the surface.
        for (int i = 0; i < 8; ++i) {
            const btVector3 corner = local * btVector3(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(),
                                                       i & 4 ? half.z() : -half.z());
            for (int k = 0; k < triangles_.size(); ++k) {
                const SurfaceTriangle& t = triangles_[k];
                if (!over(t, corner)) continue;
                const btScalar depth = (corner - t.v[0]).dot(t.normal);
                if (depth < reach) add(corner - t.normal * depth, t.normal, depth);
                break;
            }
        }

        // Terrain vertices inside the box push on its underside: the face that looks most downwards.
        int down_axis = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(axes[1][a]) > std::fabs(axes[1][down_axis])) down_axis = a;
        btVector3 face = axes.getColumn(down_axis);
        if (face.y() > 0) face = -face;  // the underside's outward normal, in the terrain's frame
        const btVector3 face_local = local.getBasis().transpose() * face;
        for (int k = 0; k < triangles_.size(); ++k)
            for (const btVector3& v : triangles_[k].v) {
                const btVector3 q = local.invXform(v);
                bool inside = true;
                for (int a = 0; a < 3 && inside; ++a)
                    if (a != down_axis && std::fabs(q[a]) > half[a]) inside = false;
                if (!inside) continue;
                const btScalar from_middle = q.dot(face_local);
                const btScalar depth = from_middle - half[down_axis];
                if (depth >= reach || from_middle < -half[down_axis]) continue;
                add(v, -face, depth);
            }
        if (own_) result->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& out) override {
        if (manifold_ && own_) out.push_back(manifold_);
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxTerrainAlgorithm));
            return new (mem) BoxTerrainAlgorithm(ci.m_manifold, ci, w0, w1);
        }
    };

private:
    btPersistentManifold* manifold_ = nullptr;
    bool own_ = false;
    btAlignedObjectArray<SurfaceTriangle> triangles_;
};

}  // namespace

void use_terrain_contacts(btCollisionDispatcher& dispatcher) {
    static BoxTerrainAlgorithm::CreateFunc create;
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TERRAIN_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(TERRAIN_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &create);
}

}  // namespace physics_internal

}  // namespace tg

// Collision shapes from collider settings, and where each collider is placed: in a body's compound, on a
// body as a moving trigger, or in the scenery.
#include "platform/physics/internal/physics_impl.h"

namespace tg {

// Returns false in every case, so that a builder can log and give up in one statement. The flag
// limits the log to one line per record while it stays set, even if the collider is tried again
// and again.
bool Physics::Impl::refuse(ColliderRec& c, const std::string& what) {
    if (!c.refused_logged)
        log().error("Physics: " + c.comp->type().name() + " of " + who(*c.obj) + " has " + what +
                    "; it takes no part in the simulation.");
    c.refused_logged = true;
    return false;
}

// Builds the collider's shape, offset and volume anew from its current settings and scale. It
// returns false when there is nothing to build or the input is refused. With force_convex a
// triangle mesh becomes its hull, which place asks for under a rigid body.
bool Physics::Impl::build_shape(ColliderRec& c, bool force_convex) {
    c.desc = c.comp->shape();
    c.own_local_scale = c.obj->local_scale();
    const Vec3 signed_scale = c.obj->lossy_scale();
    c.scale = abs3(signed_scale);
    // The shape goes first because a mesh or terrain shape holds plain pointers into the triangle
    // array, edge info and vertex data released after it.
    c.shape.reset();
    c.triangles.reset();
    c.edge_info.reset();
    c.verts.clear();
    c.indices.clear();
    c.built_convex = false;
    c.offset = btTransform::getIdentity();
    const ColliderShape& d = c.desc;
    const Vec3 s = c.scale;
    if (!is_finite(d.center) || !is_finite(d.size) || !std::isfinite(d.radius) || !std::isfinite(d.height))
        return refuse(c, "a non-finite size");
    // The centre takes the signed scale while the sizes take its absolute value: with scale -1.5
    // along X, a centre at 2 moves to -3, but the box keeps a positive width.
    c.offset.setOrigin(bt(scale(d.center, signed_scale)));
    constexpr float kMin = 1e-4f;
    switch (d.type) {
        case ColliderShape::Type::None: return false;
        case ColliderShape::Type::Box: {
            // The lower bound gives flat boxes some thickness: size (2, 0, 1) at scale (1, 1, 3)
            // yields half extents (1, 0.0001, 1.5).
            const Vec3 half = max(scale(abs3(d.size), s) * 0.5f, Vec3{kMin, kMin, kMin});
            c.shape = shared_primitive(ColliderShape::Type::Box, 0, bt(half));
            c.volume = 8 * half.x * half.y * half.z;
            break;
        }
        case ColliderShape::Type::Sphere: {
            // A sphere cannot be stretched, so the largest of the three scales applies to its
            // radius.
            const float r = std::fmax(std::fabs(d.radius) * std::fmax(s.x, std::fmax(s.y, s.z)), kMin);
            c.shape = shared_primitive(ColliderShape::Type::Sphere, 0, btVector3(r, 0, 0));
            c.volume = 4.18879f * r * r * r;
            break;
        }
        case ColliderShape::Type::Capsule: {
            const int axis = std::clamp(d.direction, 0, 2);
            const float across = axis == 0   ? std::fmax(s.y, s.z)
                                 : axis == 1 ? std::fmax(s.x, s.z)
                                             : std::fmax(s.x, s.y);
            const float r = std::fmax(std::fabs(d.radius) * across, kMin);
            const float total = std::fabs(d.height) * s[axis];
            // The height setting spans the whole capsule, whereas Bullet wants only the length
            // between the cap centres. Height 2 with radius 0.5 leaves 1; height 0.6 with the same
            // radius leaves 0, a plain ball of height 1.
            const float cyl = std::fmax(total - 2 * r, 0.0f);
            c.shape = shared_primitive(ColliderShape::Type::Capsule, axis, btVector3(r, cyl, 0));
            c.volume = 3.14159265f * r * r * cyl + 4.18879f * r * r * r;
            break;
        }
        case ColliderShape::Type::Terrain:
            if (!build_terrain(c, signed_scale)) return false;
            break;
        case ColliderShape::Type::Mesh: {
            const Mesh* m = d.mesh;
            if (!m || m->vertices.empty()) return refuse(c, "no mesh");
            const bool convex = d.convex || force_convex;
            if (convex) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (const Vec3& v : m->vertices) {
                    if (!is_finite(v)) return refuse(c, "a mesh with non-finite vertices");
                    // Passing false puts off the bounding box update, which is then done once
                    // after the last point instead of for every vertex.
                    hull->addPoint(bt(scale(v, signed_scale)), false);
                }
                hull->recalcLocalAabb();
                hull->optimizeConvexHull();
                hull->setMargin(0.01f);
                btVector3 lo, hi;
                hull->getAabb(btTransform::getIdentity(), lo, hi);
                const btVector3 e = hi - lo;
                // The hull's volume is estimated as half of its bounding box, so a box of 2 by 3
                // by 4 counts as 12. The floor keeps a flat hull from having none.
                c.volume = std::fmax(e.x() * e.y() * e.z() * 0.5f, 1e-9f);
                c.shape = std::move(hull);
                // Records that the hull only stands in for a triangle mesh, so that place can
                // build the triangles again once no body owns the collider.
                c.built_convex = !d.convex;
            } else {
                if (m->indices.size() < 3) return refuse(c, "a mesh without triangles");
                c.verts.reserve(m->vertices.size() * 3);
                for (const Vec3& v : m->vertices) {
                    if (!is_finite(v)) return refuse(c, "a mesh with non-finite vertices");
                    const Vec3 p = scale(v, signed_scale);
                    c.verts.insert(c.verts.end(), {p.x, p.y, p.z});
                }
                // A mirrored object turns its triangles inside out; the edge correction needs their
                // winding, so mirrored meshes are rewound.
                const bool mirrored = signed_scale.x * signed_scale.y * signed_scale.z < 0;
                // Rounds down to whole triangles; of 8 indices, 6 are used.
                const size_t n = m->indices.size() / 3 * 3;
                c.indices.reserve(n);
                for (size_t i = 0; i < n; i += 3) {
                    const uint32_t a = m->indices[i], b = m->indices[i + 1], e = m->indices[i + 2];
                    if (a >= m->vertices.size() || b >= m->vertices.size() || e >= m->vertices.size())
                        return refuse(c, "a mesh with vertex indices out of range");
                    // Swapping two corners reverses the winding: under scale (-1, 1, 1), triangle
                    // 0, 1, 2 is stored as 0, 2, 1.
                    c.indices.insert(c.indices.end(), {int(a), int(mirrored ? e : b), int(mirrored ? b : e)});
                }
                // Bullet keeps pointers to these arrays and copies nothing, so verts and indices
                // must not grow or be cleared while the shape lives.
                c.triangles = std::make_unique<btTriangleIndexVertexArray>(
                    int(c.indices.size() / 3), c.indices.data(), int(3 * sizeof(int)), int(c.verts.size() / 3),
                    c.verts.data(), int(3 * sizeof(btScalar)));
                auto tri = std::make_unique<btBvhTriangleMeshShape>(c.triangles.get(), true);
                c.edge_info = std::make_unique<btTriangleInfoMap>();
                btGenerateInternalEdgeInfo(tri.get(), c.edge_info.get());
                c.shape = std::move(tri);
                c.volume = 0;
            }
            break;
        }
    }
    if (c.controller) {
        // The character's capsule always stands upright.
        auto& cc = static_cast<CharacterController&>(*c.comp);
        if (!std::isfinite(cc.radius) || !std::isfinite(cc.height) || !is_finite(cc.center))
            return refuse(c, "a non-finite size");
    }
    c.shape->setUserIndex(-1);
    return true;
}

// Colliders with exactly the same type, axis and dimensions share one shape, so nobody may resize
// a shape obtained here. The cache holds weak references: a shape dies with its last user, and its
// stale entry is replaced when the same key is asked for again.
std::shared_ptr<btCollisionShape> Physics::Impl::shared_primitive(ColliderShape::Type type, int axis, btVector3 d) {
    const ShapeKey key{int(type), axis, d.x(), d.y(), d.z()};
    auto it = shape_cache.find(key);
    if (it != shape_cache.end())
        if (auto shape = it->second.lock()) return shape;
    std::shared_ptr<btCollisionShape> shape;
    switch (type) {
        case ColliderShape::Type::Box: shape = std::make_shared<btBoxShape>(d); break;
        case ColliderShape::Type::Sphere: shape = std::make_shared<btSphereShape>(d.x()); break;
        default:
            if (axis == 0)
                shape = std::make_shared<btCapsuleShapeX>(d.x(), d.y());
            else if (axis == 1)
                shape = std::make_shared<btCapsuleShape>(d.x(), d.y());
            else
                shape = std::make_shared<btCapsuleShapeZ>(d.x(), d.y());
            break;
    }
    // Dead entries are swept only once the cache has passed 256; live ones stay, so it can remain
    // larger than that.
    if (shape_cache.size() > 256) std::erase_if(shape_cache, [](const auto& e) { return e.second.expired(); });
    shape_cache[key] = shape;
    return shape;
}

btTransform Physics::Impl::collider_world(const ColliderRec& c) const {
    if (c.controller) {
        btTransform t = btTransform::getIdentity();
        // The object's rotation moves the capsule's centre but never enters the basis, which keeps
        // the capsule upright.
        t.setOrigin(bt(c.obj->position()) + quatRotate(bt(c.obj->rotation()), c.offset.getOrigin()));
        return t;
    }
    return pose_of(*c.obj) * c.offset;
}

// Walks from the collider's own object towards the root, and the first object with a registered
// body wins. The result is -1 for scenery and for character controllers, which belong to no body
// even when placed below one.
int Physics::Impl::find_owner(const ColliderRec& c) const {
    if (c.controller) return -1;
    for (const GameObject* o = c.obj; o; o = o->parent())
        if (auto it = body_of_object.find(o); it != body_of_object.end()) return it->second;
    return -1;
}

// Needs c.body to be set already. Bullet places a body's origin at its centre of mass, hence the
// second transform: a collider at (0, 1, 0) in the object's frame, with the centre at (0, 0.25,
// 0), sits at (0, 0.75, 0) from it.
void Physics::Impl::update_rel(ColliderRec& c) {
    const BodyRec& b = *bodies[size_t(c.body)];
    c.rel = pose_of(*b.obj).inverse() * pose_of(*c.obj) * c.offset;
    btTransform com = btTransform::getIdentity();
    com.setOrigin(bt(b.com));
    c.local_in_com = com.inverse() * c.rel;
}

// Gives a collider its own collision object, used for scenery, triggers and controllers. It reads
// c.body and c.trigger, and for a trigger on a body also local_in_com, so place fills these in
// first.
void Physics::Impl::make_object(ColliderRec& c, int id) {
    if (c.body < 0) scenery_dirty = true;
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    int flags = 0;
    if (c.controller)
        flags = btCollisionObject::CF_KINEMATIC_OBJECT;
    else if (c.body >= 0)
        flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else
        flags = btCollisionObject::CF_STATIC_OBJECT | (c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
    // Bullet calls its contact-added callback only for contacts with an object that carries this
    // flag.
    if (concave(c)) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    c.object->setCollisionFlags(flags);
    c.object->setUserIndex(kColliderObj);
    c.object->setUserIndex2(id);
    c.object->setUserIndex3(c.bits);
    c.object->setFriction(kDefaultFriction);
    c.object->setRestitution(0);
    if (c.body >= 0)
        c.object->setWorldTransform(bodies[size_t(c.body)]->body->getWorldTransform() * c.local_in_com);
    else
        c.object->setWorldTransform(collider_world(c));
    // Moving objects keep their boxes current every step; scenery is refreshed by hand when moved.
    c.object->setActivationState(c.body >= 0 || c.controller ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    // Group 1 with a mask of all bits means these values exclude no pair by themselves.
    dyn.addCollisionObject(c.object.get(), 1, -1);
    proxy_added();
}

void Physics::Impl::unplace(ColliderRec& c, int id) {
    if (c.object) {
        if (c.body < 0) scenery_dirty = true;
        // The world keeps a plain pointer, so the object must leave it before being destroyed.
        dyn.removeCollisionObject(c.object.get());
        c.object.reset();
    }
    if (c.body >= 0 && c.placed) {
        BodyRec& b = *bodies[size_t(c.body)];
        auto& list = c.trigger ? b.triggers : b.colliders;
        std::erase(list, id);
        // Only solid colliders are part of the compound, so losing a trigger does not call for a
        // rebuild.
        if (!c.trigger) mark_dirty(c.body);
    }
    c.body = -1;
    c.placed = false;
}

// Decides where a collider belongs and moves it there if its owner or trigger state has changed.
// Every early return after unplace leaves it out of the simulation, with c.body at -1.
void Physics::Impl::place(int id) {
    ColliderRec& c = *colliders[size_t(id)];
    const int owner = find_owner(c);
    const bool trig = c.controller || c.comp->is_trigger;
    // The shape is not compared, so a collider whose shape was rebuilt has to be unplaced first
    // for the new one to be taken up.
    if (c.placed && owner == c.body && trig == c.trigger) return;
    unplace(c, id);
    if (!c.shape) return;
    if (owner >= 0 && terrain(c)) {
        refuse(c, "a rigid body above it, and a terrain cannot move");
        return;
    }
    // A triangle mesh cannot move; under a body the mesh's hull stands in for it.
    if (owner >= 0 && concave(c)) {
        log().warning("Physics: MeshCollider of " + who(*c.obj) +
                      " is concave but belongs to a rigid body; its convex hull is used.");
        if (!build_shape(c, true)) return;
    } else if (owner < 0 && c.built_convex) {
        if (!build_shape(c, false)) return;
    }
    c.trigger = trig;
    c.layer = c.obj->layer();
    c.body = owner;
    c.placed = true;
    if (owner >= 0) {
        BodyRec& b = *bodies[size_t(owner)];
        update_rel(c);
        // A trigger gets its own object that moves with the body. A solid collider gets none: it
        // joins the body's list, and the body is marked so that its compound is brought up to
        // date.
        if (trig) {
            b.triggers.push_back(id);
            make_object(c, id);
        } else {
            b.colliders.push_back(id);
            mark_dirty(owner);
        }
        record_chain(c.chain, c.obj, b.obj);
    } else {
        make_object(c, id);
        record_chain(c.chain, c.obj, nullptr);
    }
}

// The heightfield's samples are the mesh's vertex heights, read back from the grid the renderer's
// heightfield terrain lays out: row after row along Z, each row along X, evenly spaced.
bool Physics::Impl::build_terrain(ColliderRec& c, Vec3 signed_scale) {
    const Mesh* m = c.desc.mesh;
    if (!m || m->vertices.size() < 4) return refuse(c, "no heightfield mesh");
    if (signed_scale.x <= 0 || signed_scale.y <= 0 || signed_scale.z <= 0)
        return refuse(c, "a mirrored or flattened scale");
    const std::vector<Vec3>& v = m->vertices;
    // The first row ends where Z first differs from that of vertex 0, which gives the column
    // count.
    size_t columns = 1;
    while (columns < v.size() && v[columns].z == v[0].z) ++columns;
    const size_t rows = v.size() / columns;
    // The counts must fit a full grid with two triangles per cell: 5 columns and 3 rows need 15
    // vertices and 4 * 2 * 6 = 48 indices.
    if (columns < 2 || rows < 2 || columns * rows != v.size() || m->indices.size() != (columns - 1) * (rows - 1) * 6)
        return refuse(c, "a mesh that is not a heightfield grid");
    const Vec3 origin = v[0];
    const float dx = (v[columns - 1].x - origin.x) / float(columns - 1);
    const float dz = (v[(rows - 1) * columns].z - origin.z) / float(rows - 1);
    // Written as a negated comparison so that NaN spacing is refused along with zero and negative.
    if (!(dx > 0) || !(dz > 0)) return refuse(c, "a mesh that is not a heightfield grid");
    // Vertices may stray from the even grid by a thousandth of the wider spacing, 0.002 for cells
    // of 2 by 1.
    const float tol = 1e-3f * std::fmax(dx, dz);
    // Bullet's heightfield splits each quad along the mesh's diagonal, from the lower corner to the
    // upper one, only with its triangles facing down, which rays from above would pass through. Laid
    // out turned a quarter about Y (its X along the mesh's Z, its Z against the mesh's X), its other
    // split is the mesh's diagonal and faces up.
    float lo = v[0].y, hi = v[0].y;
    c.verts.resize(v.size());
    for (size_t j = 0; j < rows; ++j)
        for (size_t i = 0; i < columns; ++i) {
            const Vec3& p = v[j * columns + i];
            if (!is_finite(p)) return refuse(c, "a mesh with non-finite vertices");
            if (std::fabs(p.x - (origin.x + dx * float(i))) > tol || std::fabs(p.z - (origin.z + dz * float(j))) > tol)
                return refuse(c, "a mesh that is not a heightfield grid");
            // Columns are stored in reverse and rows run fastest, to suit the quarter turn. With 3
            // columns and 2 rows, the vertex at i = 2, j = 0 goes to index 0 and the one at i = 0,
            // j = 1 to index 5.
            c.verts[(columns - 1 - i) * rows + j] = p.y;
            lo = std::fmin(lo, p.y);
            hi = std::fmax(hi, p.y);
        }
    // The shape reads the heights from c.verts for as long as it lives, so that array must stay as
    // it is.
    auto shape = std::make_unique<btHeightfieldTerrainShape>(int(rows), int(columns), c.verts.data(), lo, hi, 1, false);
    // Samples lie one unit apart until scaled. The turn swaps the axes, so the shape's X takes the
    // row spacing dz and its Z the column spacing dx. This comes before the edge info, which is
    // worked out from the scaled triangles.
    shape->setLocalScaling(btVector3(dz * signed_scale.z, signed_scale.y, dx * signed_scale.x));
    c.edge_info = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(shape.get(), c.edge_info.get());
    shape->setTriangleInfoMap(c.edge_info.get());
    // Centred on the middle of its box, as Bullet centres it.
    const Vec3 middle{origin.x + dx * float(columns - 1) * 0.5f, (lo + hi) * 0.5f,
                      origin.z + dz * float(rows - 1) * 0.5f};
    // Sample 0 has the lowest X and Z in the shape's frame; this turn takes it to the lowest Z and
    // highest X of the mesh, which is the vertex stored there. The offset set earlier from the
    // centre setting is replaced.
    c.offset = btTransform(btMatrix3x3(0, 0, -1, 0, 1, 0, 1, 0, 0), bt(scale(middle, signed_scale)));
    c.shape = std::move(shape);
    c.volume = 0;
    return true;
}

}  // namespace tg

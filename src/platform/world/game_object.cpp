/*
 * Keeps scene objects in a tree and works out their placement, activity and order within it. Local
 * position, rotation and scale are the stored truth: setters write them and call touch(), while
 * the world matrix and rotation are caches that getters rebuild through refresh_world() when
 * world_dirty_ is set. World-space setters convert their input to the parent's space first.
 * Parentless objects are ordered in the world's roots_ list, the others in their parent's
 * children_. Changes to the tree or to activity are reported to the world.
 */
#include "platform/world/game_object.h"

#include <algorithm>
#include <cmath>

#include "platform/math/mathf.h"
#include "platform/world/world.h"

namespace tg {

GameObject::GameObject(World& world) : world_(&world) {}
GameObject::~GameObject() = default;

void GameObject::set_layer(int layer) {
    if (layer < 0 || layer > 31) {
        world_->log().error("Layer " + std::to_string(layer) + " of '" + path() + "' is outside 0 to 31.");
        return;
    }
    if (layer_ == layer) return;
    layer_ = layer;
    // What watches its placement keeps its layer too.
    if (watched_) flag_moved();
}

// Changes only the object's own switch. Whether it is active in the hierarchy also depends on its
// ancestors, which refresh_active() works out.
void GameObject::set_active(bool active) {
    if (active_self_ == active || dead_) return;
    active_self_ = active;
    world_->on_active_changed(*this);
}

// Passes the combined result down the subtree and leaves active_self_ alone, so a child under an
// inactive parent reads inactive yet regains its own setting once the parent is active again.
void GameObject::refresh_active(bool parent_active) {
    world_->structure_changed();
    active_in_hierarchy_ = parent_active && active_self_;
    for (GameObject* c : children_) c->refresh_active(active_in_hierarchy_);
}

GameObject* GameObject::child(int index) const {
    return index >= 0 && index < int(children_.size()) ? children_[size_t(index)] : nullptr;
}

void GameObject::attach_child(GameObject* c, int index) {
    world_->structure_changed();
    // An index outside 0 to size appends; an index equal to the size inserts at the end, which
    // comes to the same.
    if (index < 0 || index > int(children_.size()))
        children_.push_back(c);
    else
        children_.insert(children_.begin() + index, c);
    c->parent_ = this;
    c->mark_world_dirty();
}

void GameObject::detach_child(GameObject* c) {
    world_->structure_changed();
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it != children_.end()) children_.erase(it);
    c->parent_ = nullptr;
    c->mark_world_dirty();
}

// The walk starts at the object itself, so an object counts as its own child; set_parent() relies
// on this to refuse parenting an object to itself.
bool GameObject::is_child_of(const GameObject& ancestor) const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

std::string GameObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

// Gives -1 when the object is in neither list, as for a parentless asset object that set_parent()
// left out of roots_.
int GameObject::sibling_index() const {
    const auto& list = parent_ ? parent_->children_ : world_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

void GameObject::set_sibling_index(int index) {
    auto& list = parent_ ? parent_->children_ : world_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    world_->structure_changed();
    // The clamp comes after the erase, so the index means the final position: moving A to 2 in A,
    // B, C, D gives B, C, A, D, and 10 becomes 3, the end.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, this);
}

bool GameObject::set_parent(GameObject* parent, bool keep_world) {
    if (dead_) return false;
    if (parent == parent_) return true;
    if (parent && parent->is_child_of(*this)) {
        world_->log().error("Cannot parent '" + path() + "' under its own descendant '" + parent->path() + "'.");
        return false;
    }
    if (parent && parent->dead_) {
        world_->log().error("Cannot parent '" + path() + "' under a destroyed object.");
        return false;
    }
    // Read before the links change, because these values are computed through the old parent.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossy_scale();
    const bool was_active = active_in_hierarchy_;
    if (parent_)
        parent_->detach_child(this);
    else
        world_->remove_from_roots(*this);
    if (parent) {
        parent->attach_child(this);
        is_asset_ = parent->is_asset_;
    } else if (!is_asset_) {
        // A parentless asset object stays out of roots_, so it is not listed among the scene's
        // top-level objects.
        world_->roots_.push_back(this);
    }
    if (keep_world) {
        const Vec3 ps = parent ? parent->lossy_scale() : Vec3::one();
        // Undoes the parent's scale per axis: world scale 6 under parent scale 2 gives local 3. A
        // parent scale of about 0 cannot be undone, so the world value is kept instead of dividing
        // into infinity.
        auto safe_div = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        local_scale_ = {safe_div(ws.x, ps.x), safe_div(ws.y, ps.y), safe_div(ws.z, ps.z)};
        local_position_ = parent ? parent->inverse_transform_point(wp) : wp;
        local_rotation_ = parent ? normalized(inverse(parent->rotation()) * wr) : wr;
    }
    touch();
    // The subtree's flags are recomputed first, since the comparison below needs the new result:
    // an active object moved under an inactive parent turns inactive and the world is told, while
    // a move between two active parents stays silent.
    refresh_active(parent ? parent->active_in_hierarchy_ : true);
    if (was_active != active_in_hierarchy_) world_->on_active_changed(*this);
    return true;
}

// Follows a slash-separated path downwards one name at a time. At each level the first live child
// with that name wins and there is no backtracking, so with two children "A", "A/B" looks only
// inside the first. An empty path gives null, never the object itself.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (GameObject* c : cur->children_)
            if (!c->dead_ && c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur == this ? nullptr : const_cast<GameObject*>(cur);
}

// Transform

namespace {
[[gnu::cold, gnu::noinline]] void log_refused(World& w, const GameObject& o, const char* what) {
    w.log().error(std::string("Refused a non-finite ") + what + " for '" + o.path() + "'.");
}
// Transforms are written hundreds of thousands of times a second: the check stays inline and only the
// refusal is a call.
inline bool finite_or_log(World& w, const GameObject& o, bool ok, const char* what) {
    if (!ok) [[unlikely]]
        log_refused(w, o, what);
    return ok;
}
}  // namespace

void GameObject::set_local_position(Vec3 p) {
    // A refused value leaves the old one in place; once stored, it would spread through the matrix
    // products to the descendants.
    if (!finite_or_log(*world_, *this, is_finite(p), "position")) return;
    local_position_ = p;
    touch();
}

void GameObject::set_local_rotation(Quat q) {
    if (!finite_or_log(*world_, *this, is_finite(q), "rotation")) return;
    local_rotation_ = normalized(q);
    touch();
}

void GameObject::set_local_position_and_rotation(Vec3 p, Quat q) {
    // The two halves are judged separately: a bad position still lets a good rotation through, and
    // the other way round.
    if (!finite_or_log(*world_, *this, is_finite(p), "position")) return set_local_rotation(q);
    if (!finite_or_log(*world_, *this, is_finite(q), "rotation")) return set_local_position(p);
    local_position_ = p;
    local_rotation_ = normalized(q);
    touch();
}

Vec3 GameObject::local_euler_angles() const { return to_euler(local_rotation_); }
void GameObject::set_local_euler_angles(Vec3 e) { set_local_rotation(euler(e)); }

void GameObject::set_local_scale(Vec3 s) {
    if (!finite_or_log(*world_, *this, is_finite(s), "scale")) return;
    local_scale_ = s;
    touch();
}

void GameObject::set_watched(bool watched) {
    watched_ = watched;
    // A change already pending when watching starts is listed at once rather than missed.
    if (watched_ && world_dirty_) flag_moved();
}

void GameObject::flag_moved() {
    // The flag keeps an object from being listed twice, however often it moves in between.
    if (moved_flagged_) return;
    moved_flagged_ = true;
    world_->moved_watched_.emplace_back(this);
}

// Recurses upwards only while ancestors are dirty, then combines parent and local. Getters test
// just their own object's flag, so whatever changes a parent must also mark its descendants dirty,
// or they would return stale placements. Rotation is composed separately from the matrix, which
// keeps scale out of it.
void GameObject::refresh_world() const {
    const Mat4 local = trs(local_position_, local_rotation_, local_scale_);
    if (parent_) {
        if (parent_->world_dirty_) parent_->refresh_world();
        world_matrix_ = parent_->world_matrix_ * local;
        world_rotation_ = parent_->world_rotation_ * local_rotation_;
    } else {
        world_matrix_ = local;
        world_rotation_ = local_rotation_;
    }
    world_dirty_ = false;
}

Mat4 GameObject::local_to_world() const {
    if (world_dirty_) refresh_world();
    return world_matrix_;
}

Mat4 GameObject::world_to_local() const { return inverse(local_to_world()); }

Vec3 GameObject::position() const {
    if (world_dirty_) refresh_world();
    return world_matrix_.get_position();
}

void GameObject::set_position(Vec3 p) {
    if (!finite_or_log(*world_, *this, is_finite(p), "position")) return;
    local_position_ = parent_ ? parent_->inverse_transform_point(p) : p;
    touch();
}

Quat GameObject::rotation() const {
    if (world_dirty_) refresh_world();
    return world_rotation_;
}

void GameObject::set_rotation(Quat q) {
    if (!finite_or_log(*world_, *this, is_finite(q), "rotation")) return;
    // World rotation is parent times local, so the parent's inverse goes on the left.
    local_rotation_ = normalized(parent_ ? inverse(parent_->rotation()) * q : q);
    touch();
}

void GameObject::set_position_and_rotation(Vec3 p, Quat q) {
    set_position(p);
    set_rotation(q);
}

Vec3 GameObject::euler_angles() const { return to_euler(rotation()); }
void GameObject::set_euler_angles(Vec3 e) { set_rotation(euler(e)); }

// Multiplies scales per axis up the whole chain on every call, without a cache. Rotations between
// the levels are ignored, so uneven scales under rotated parents give only an approximation.
Vec3 GameObject::lossy_scale() const { return parent_ ? scale(parent_->lossy_scale(), local_scale_) : local_scale_; }

Vec3 GameObject::forward() const { return rotation() * Vec3::forward(); }
Vec3 GameObject::right() const { return rotation() * Vec3::right(); }
Vec3 GameObject::up() const { return rotation() * Vec3::up(); }

Vec3 GameObject::transform_point(Vec3 p) const { return multiply_point3x4(local_to_world(), p); }
Vec3 GameObject::inverse_transform_point(Vec3 p) const { return multiply_point3x4(world_to_local(), p); }
Vec3 GameObject::transform_direction(Vec3 d) const { return rotation() * d; }
Vec3 GameObject::inverse_transform_direction(Vec3 d) const { return inverse(rotation()) * d; }
Vec3 GameObject::transform_vector(Vec3 v) const { return multiply_vector(local_to_world(), v); }
Vec3 GameObject::inverse_transform_vector(Vec3 v) const { return multiply_vector(world_to_local(), v); }

void GameObject::translate(Vec3 delta, bool world_space) {
    // A local delta is turned by the rotation but not scaled, so its length is in world units
    // either way.
    set_position(position() + (world_space ? delta : transform_direction(delta)));
}

void GameObject::rotate(Vec3 e, bool world_space) {
    const Quat r = euler(e);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (world_space)
        set_rotation(r * rotation());
    else
        set_local_rotation(local_rotation_ * r);
}

void GameObject::look_at(Vec3 target, Vec3 up) {
    const Vec3 d = target - position();
    // A target closer than about 1e-6 gives no usable direction, so the rotation stays as it is.
    if (length_sq(d) < 1e-12f) return;
    set_rotation(look_rotation(d, up));
}

// Components

Component& GameObject::add_component(const ComponentType& type, std::unique_ptr<Component> c) {
    return world_->attach_component(*this, type, std::move(c));
}

Component* GameObject::add_component(const ComponentType& type) {
    auto c = type.create();
    if (!c) {
        world_->log().error("Component type '" + type.name() + "' cannot be created from a scene.");
        return nullptr;
    }
    return &add_component(type, std::move(c));
}

// Returns the first live match in list order. Derived types match too, so asking for a base or
// interface type finds its implementation.
Component* GameObject::get(const ComponentType& type) const {
    for (Component* c : components_)
        if (!c->dead_ && type.matches(*c)) return c;
    return nullptr;
}

}  // namespace tg

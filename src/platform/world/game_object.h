#pragma once
// Scene objects: a name, a tag, a layer, an active flag, a place in the tree and a transform, and the
// components attached to it. Objects are created and destroyed only through their world.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/mat4.h"
#include "platform/math/quat.h"
#include "platform/math/vec.h"
#include "platform/world/component.h"
#include "platform/world/ref.h"

namespace tg {

class World;

namespace detail {
// The components that one message reaches from one object: on the object itself (send) or in its
// subtree (broadcast). Valid while the world's structure version stays the same.
struct ReceiverList {
    struct Entry {
        Ref<Component> ref;
        Handler handler;  // the receiver type's handler, looked up once
    };
    std::vector<Entry> refs;
    uint64_t version = 0;
    MessageId id = kNoMessage;
    bool subtree = false;
    int users = 0;  // deliveries iterating it; a rebuild meanwhile leaves it to them and makes a new one
};
}  // namespace detail

class GameObject : public Live {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    World& world() const { return *world_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }
    bool compare_tag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void set_layer(int layer);

    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);
    // Static scenery: never moves, so navigation is built from it.
    bool is_static() const { return static_; }
    void set_static(bool s) { static_ = s; }
    bool is_template() const { return is_asset_; }
    // True once destroy_now ran on it (the handle is then empty; raw pointers may still see this).
    bool destroyed() const { return dead_; }

    // Hierarchy
    GameObject* parent() const { return parent_; }
    std::span<GameObject* const> children() const { return children_; }
    int child_count() const { return int(children_.size()); }
    GameObject* child(int index) const;
    // Re-parents, keeping the world placement unless told not to. nullptr detaches to the scene root.
    // Parenting under itself or its own descendant is refused with a log line.
    bool set_parent(GameObject* parent, bool keep_world = true);
    void detach_to_root(bool keep_world = true) { set_parent(nullptr, keep_world); }
    // A child by name, or a descendant by a path "a/b/c" of child names.
    GameObject* find(std::string_view path) const;
    bool is_child_of(const GameObject& ancestor) const;  // true for itself as well
    GameObject& root();
    std::string path() const;  // "top/hull/wheel" from the scene root
    int sibling_index() const;
    void set_sibling_index(int index);

    // Transform. Rotations are quaternions; Euler angles in degrees (Z, then X, then Y) read back in [0, 360).
    Vec3 local_position() const { return local_position_; }
    void set_local_position(Vec3 p);
    Quat local_rotation() const { return local_rotation_; }
    void set_local_rotation(Quat q);
    // Both at once, as one change of the transform.
    void set_local_position_and_rotation(Vec3 p, Quat q);
    Vec3 local_euler_angles() const;
    void set_local_euler_angles(Vec3 e);
    Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(Vec3 s);
    Vec3 position() const;
    void set_position(Vec3 p);
    Quat rotation() const;
    void set_rotation(Quat q);
    void set_position_and_rotation(Vec3 p, Quat q);
    Vec3 euler_angles() const;
    void set_euler_angles(Vec3 e);
    Vec3 lossy_scale() const;
    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;
    Vec3 transform_point(Vec3 p) const;
    Vec3 inverse_transform_point(Vec3 p) const;
    Vec3 transform_direction(Vec3 d) const;  // rotation only
    Vec3 inverse_transform_direction(Vec3 d) const;
    Vec3 transform_vector(Vec3 v) const;  // rotation and scale
    Vec3 inverse_transform_vector(Vec3 v) const;
    Mat4 local_to_world() const;
    Mat4 world_to_local() const;
    void translate(Vec3 delta, bool world_space = false);
    void rotate(Vec3 euler, bool world_space = false);
    void look_at(Vec3 target, Vec3 up = Vec3::up());
    // Bumped on every change of this object's own transform or parent (not its ancestors').
    uint32_t transform_version() const { return transform_version_; }
    // A subsystem that keeps its own copy of where an object is (the physics) watches it: every change of
    // its world placement, by its own transform or an ancestor's, puts it once on the world's list of
    // moved objects (World::take_moved_watched), so that unmoved objects need not be compared.
    void set_watched(bool watched);
    bool watched() const { return watched_; }
    // Where the watcher keeps what it knows of this object (its own index; -1: nowhere), so that a
    // moved object leads to it without a search.
    int watch_slot() const { return watch_slot_; }
    void set_watch_slot(int slot) { watch_slot_ = slot; }

    // Components
    template <class T>
    T& add() {
        return static_cast<T&>(add_component(ComponentType::of<T>(), std::make_unique<T>()));
    }
    Component& add_component(const ComponentType& type, std::unique_ptr<Component> c);
    Component* add_component(const ComponentType& type);  // through the type's factory; null if it has none
    template <class T>
    T* get() const {
        for (Component* c : components_)
            if (!c->dead_)
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    Component* get(const ComponentType& type) const;
    template <class T>
    std::vector<T*> get_all() const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (!c->dead_)
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    // The first T on this object or below it, depth first in child order. Inactive objects are
    // skipped unless asked for.
    template <class T>
    T* get_in_children(bool include_inactive = false) const {
        T* found = nullptr;
        visit_subtree(include_inactive, [&](const GameObject& o) {
            found = o.get<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> get_all_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        visit_subtree(include_inactive, [&](const GameObject& o) {
            for (T* t : o.get_all<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    // The first T on this object or among its ancestors, nearest first.
    template <class T>
    T* get_in_parent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (T* t = o->get<T>()) return t;
        return nullptr;
    }
    std::span<Component* const> components() const { return components_; }

    // Calls fn(Component&) for each live component of this object whose type overrides `cb`. Components
    // destroyed by an earlier call are skipped, and components added meanwhile are not visited.
    template <class F>
    void notify(Callback cb, F&& fn) {
        Ref<GameObject> self(this);
        const size_t n = components_.size();
        // Handles first: a callback may destroy anything, this object included.
        Ref<Component> small[8];
        std::vector<Ref<Component>> large;
        Ref<Component>* refs = small;
        if (n > 8) {
            large.resize(n);
            refs = large.data();
        }
        size_t m = 0;
        for (size_t i = 0; i < n; ++i)
            if (components_[i]->type().has(cb)) refs[m++] = Ref<Component>(components_[i]);
        for (size_t i = 0; i < m; ++i)
            if (Component* c = refs[i].get()) fn(*c);
    }

    // Depth-first pre-order walk; `fn` returns false to stop.
    template <class F>
    bool visit_subtree(bool include_inactive, F&& fn) const {
        if (!include_inactive && !active_in_hierarchy_) return true;
        if (!fn(*this)) return false;
        for (GameObject* c : children_)
            if (!c->visit_subtree(include_inactive, fn)) return false;
        return true;
    }

private:
    friend class World;
    explicit GameObject(World& world);
    void attach_child(GameObject* child, int index = -1);
    void detach_child(GameObject* child);
    void refresh_active(bool parent_active);
    void touch() {
        ++transform_version_;
        mark_world_dirty();
    }
    // A dirty object's descendants are all dirty too, so marking stops at the first dirty one. A watched
    // object that is dirty is on the moved list: it goes there as it becomes dirty, and taking it off
    // the list cleans it.
    void mark_world_dirty() {
        if (world_dirty_) return;
        world_dirty_ = true;
        if (watched_) flag_moved();
        for (GameObject* c : children_) c->mark_world_dirty();
    }
    void flag_moved();
    void unflag_moved() {
        moved_flagged_ = false;
        if (world_dirty_) refresh_world();
    }
    void refresh_world() const;

    World* world_;
    std::string name_ = "GameObject";
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool dead_ = false;
    bool destroy_queued_ = false;
    bool dying_ = false;
    bool is_asset_ = false;  // part of a loaded template, outside the scene
    bool static_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<Component*> components_;  // a view of owned_, for spans
    std::vector<std::unique_ptr<Component>> owned_;
    std::vector<std::unique_ptr<detail::ReceiverList>> receiver_lists_;  // messages sent here, cached
    size_t store_index_ = 0;
    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_{1, 1, 1};
    uint32_t transform_version_ = 0;
    // World placement, cached until this object or an ancestor moves.
    mutable Mat4 world_matrix_{};
    mutable Quat world_rotation_{};
    mutable bool world_dirty_ = true;
    bool watched_ = false;
    bool moved_flagged_ = false;
    int watch_slot_ = -1;
};

}  // namespace tg

/*
 * Runs a scene: it owns the objects, components and subsystems, delivers messages, and steps
 * routines and timers. step() drives one frame in a fixed order: begin_frame hooks, the physics
 * steps that game time calls for, update, routines and timers, late update, GUI, then queued
 * destruction and any scene change. Destruction has two stages: handles go empty at once through a
 * generation count, while the memory is parked until compact(), so raw pointers in the frame's
 * lists hold until then. Callbacks may reenter the world, hence the loops by index, over Ref
 * snapshots or over lists moved out beforehand.
 */
#include "platform/world/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/math/mathf.h"
#include "platform/world/assert.h"

namespace tg {

World::World(WorldSettings settings) : random_(settings.seed) { log_.set_echo(settings.echo_log); }

World::~World() {
    clear();
    // clear() only parks what it destroys; this frees it, so the destructors of components and
    // objects run while the subsystems still exist.
    compact();
    // Subsystems go last, newest first: components talk to them while they are destroyed.
    while (!subsystems_.empty()) subsystems_.pop_back();
}

// Keeps the list sorted by priority, lowest first. Inserting before the first larger priority puts
// equals in order of arrival: adding a 5 to 0, 5, 10 makes it the third entry, just before the 10.
void World::add_subsystem(std::type_index key, std::unique_ptr<Subsystem> s) {
    const int p = s->priority();
    auto it = std::find_if(subsystems_.begin(), subsystems_.end(),
                           [&](const SubsystemEntry& e) { return e.system->priority() > p; });
    subsystems_.insert(it, SubsystemEntry{key, std::move(s)});
}

// Liveness

void World::register_live(Live& l) {
    uint32_t index;
    if (!free_cells_.empty()) {
        // A reused cell keeps the generation its last release raised it to, so handles to the
        // former holder still fail to match.
        index = free_cells_.back();
        free_cells_.pop_back();
    } else {
        index = uint32_t(liveness_.size());
        liveness_.push_back(1);  // std::deque keeps the addresses of earlier cells stable
    }
    l.cell_ = &liveness_[index];
    // Example: the first holder of a cell takes generation 1, its release raises the cell to 2,
    // and the next holder takes 2. A handle that stored 1 then reads as empty.
    l.gen_ = liveness_[index];
    l.cell_index_ = index;
    TG_ASSERT(l.gen_ != 0, "a liveness cell's generation wrapped round");
}

void World::release_live(Live& l) {
    // A second release finds the cell already past l.gen_ and returns, so one holder cannot put
    // its cell on the free list twice.
    if (!l.cell_ || *l.cell_ != l.gen_) return;
    TG_ASSERT(l.cell_index_ < liveness_.size() && l.cell_ == &liveness_[l.cell_index_],
              "an object or component released by a world that did not make it");
    ++liveness_[l.cell_index_];  // every handle holding the old generation now reads as empty
    free_cells_.push_back(l.cell_index_);
}

// Objects

GameObject& World::new_object(std::string name, GameObject* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this));
    GameObject& o = *owned;
    o.name_ = std::move(name);
    register_live(o);
    // Remembers the place in store_ so that destroy_now can take the object out without a search;
    // it must be rewritten whenever the entry moves.
    o.store_index_ = store_.size();
    store_.push_back(std::move(owned));
    if (parent) {
        parent->attach_child(&o);
        // An object created under a template is part of the template, and one created under an
        // inactive parent starts inactive.
        o.is_asset_ = parent->is_asset_;
        o.active_in_hierarchy_ = parent->active_in_hierarchy_;
    } else {
        roots_.push_back(&o);
    }
    return o;
}

GameObject& World::create_object(std::string name, GameObject* parent) {
    if (parent && parent->dead_) {
        log_.error("Cannot create '" + name + "' under a destroyed object; it goes to the scene root.");
        parent = nullptr;
    }
    return new_object(std::move(name), parent);
}

// A template stays in store_, which owns it, but leaves roots_, which find(), the tag searches and
// end_edit() walk. clear() therefore has to look for templates separately.
GameObject& World::create_template_root(std::string name) {
    GameObject& o = new_object(std::move(name), nullptr);
    remove_from_roots(o);
    o.is_asset_ = true;
    return o;
}

void World::remove_from_roots(GameObject& o) {
    // From the back: clearing a scene removes the last root each time.
    auto it = std::find(roots_.rbegin(), roots_.rend(), &o);
    // base() of a reverse iterator points one element past the one it refers to, so the iterator
    // is advanced once before converting. An object that is not a root is left alone.
    if (it != roots_.rend()) roots_.erase(std::next(it).base());
}

// A name with a slash is a path: "car/wheel" asks each root named "car" to find "wheel" and goes
// on to the next root of that name if it fails. A plain name is searched tree by tree in root
// order, and the first match wins.
GameObject* World::find(std::string_view name) const {
    const size_t slash = name.find('/');
    if (slash != std::string_view::npos) {
        const std::string_view head = name.substr(0, slash);
        for (GameObject* r : roots_)
            if (r->name_ == head)
                if (GameObject* g = r->find(name.substr(slash + 1))) return g;
        return nullptr;
    }
    GameObject* found = nullptr;
    for (GameObject* r : roots_) {
        r->visit_subtree(false, [&](const GameObject& o) {
            if (o.name_ == name) found = const_cast<GameObject*>(&o);
            return found == nullptr;
        });
        if (found) break;
    }
    return found;
}

GameObject* World::find_with_tag(std::string_view tag) const {
    GameObject* found = nullptr;
    for (GameObject* r : roots_) {
        r->visit_subtree(false, [&](const GameObject& o) {
            if (o.tag_ == tag) found = const_cast<GameObject*>(&o);
            return found == nullptr;
        });
        if (found) break;
    }
    return found;
}

std::vector<GameObject*> World::find_all_with_tag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (GameObject* r : roots_)
        r->visit_subtree(false, [&](const GameObject& o) {
            if (o.tag_ == tag) out.push_back(const_cast<GameObject*>(&o));
            return true;
        });
    return out;
}

// Components and their lifecycle

Component& World::attach_component(GameObject& o, const ComponentType& type, std::unique_ptr<Component> c) {
    // For a type limited to one per object the existing component is returned, and the new one is
    // freed with the parameter c.
    if (type.unique_per_object() && o.get(type)) {
        log_.error("'" + o.path() + "' already has a " + type.name() + "; a second one is not allowed.");
        return *o.get(type);
    }
    // Taken now because c is null once it has been moved into owned_.
    Component& ref = *c;
    c->object_ = &o;
    c->type_ = &type;
    register_live(*c);
    o.components_.push_back(c.get());
    structure_changed();
    o.owned_.push_back(std::move(c));
    // Before play, while a copy is being built, or under an inactive object the component stays
    // dormant; run_create_and_enable wakes it later.
    if (!o.is_asset_ && is_playing() && building_ == 0 && o.active_in_hierarchy_) {
        create_component(ref);
        // on_create may already have destroyed the component; the reference can still be read
        // because the memory is kept until compact().
        if (!ref.dead_) enable_component(ref);
    }
    return ref;
}

// The gate for every frame pass: a callback such as on_update is held back until the component's
// start has been reached, and again whenever it is disabled.
bool World::frame_allows(const Component& c) const { return !c.dead_ && c.started_ && c.live_enabled_; }

// Works once per component: created_ is set before on_create, so a nested call returns at once.
// The component joins the list of each pass its type has, though run_pass skips it until it is
// started and enabled.
void World::create_component(Component& c) {
    if (c.created_ || c.dead_ || c.object_->is_asset_) return;
    c.created_ = true;
    const ComponentType& t = *c.type_;
    for (Callback cb : {Callback::Update, Callback::LateUpdate, Callback::PhysicsStep, Callback::Gui})
        if (t.has(cb)) pass_lists_[size_t(cb)].push_back(&c);
    c.on_create();
}

// May be called for a component in whatever state, since the first line turns away those that are
// not ready. enabled_ is what was asked for; live_enabled_ is what the component has been told.
// The start is only queued here and runs ahead of the next pass.
void World::enable_component(Component& c) {
    if (!c.created_ || c.dead_ || c.live_enabled_ || !c.enabled_ || !c.object_->active_in_hierarchy_) return;
    c.live_enabled_ = true;
    c.on_enable();
    // on_enable may have destroyed the component. Testing started_ keeps on_start from running
    // again when the component is enabled a second time.
    if (!c.started_ && !c.dead_) queue_start(c);
}

void World::disable_component(Component& c) {
    if (!c.live_enabled_) return;
    // Cleared before the callback, so that disabling again from inside on_disable does nothing and
    // each on_disable answers one on_enable.
    c.live_enabled_ = false;
    c.on_disable();
}

void World::queue_start(Component& c) {
    // A component switched off and on again before its start has run is still in the list, and
    // must not be entered twice.
    if (c.start_queued_) return;
    c.start_queued_ = true;
    pending_start_.push_back(&c);
}

void World::on_component_enabled_changed(Component& c) {
    // Outside play or during a copy only the flag changes; enable_component reads it when the tree
    // is woken.
    if (!is_playing() || building_ > 0) return;
    if (c.enabled_)
        enable_component(c);
    else
        disable_component(c);
}

void World::run_create_and_enable(GameObject& top) {
    if (top.is_asset_) return;
    // Refs are gathered rather than pointers, because a callback may destroy components still to
    // come, whose Refs then read empty. The active state is tested again before each call, since a
    // callback may also switch objects off.
    auto& refs = scratch();
    top.visit_subtree(false, [&](const GameObject& o) {
        for (Component* c : o.components_)
            if (!c->dead_) refs.push_back(Ref<Component>(c));
        return true;
    });
    // Every component of the tree exists before the first on_create runs, and every on_create has
    // run before the first on_enable.
    for (auto& r : refs)
        if (Component* c = r.get())
            if (c->object_->active_in_hierarchy_) create_component(*c);
    for (auto& r : refs)
        if (Component* c = r.get())
            if (c->object_->active_in_hierarchy_) enable_component(*c);
    refs.clear();
    // Gives the buffer back. Each scratch() needs this on its way out, or the depth check at the
    // end of step() fires.
    --scratch_depth_;
}

void World::on_active_changed(GameObject& o) {
    if (o.dead_) return;
    // A root has no parent to switch it off, so it is treated as if under an active one.
    o.refresh_active(o.parent_ ? o.parent_->active_in_hierarchy_ : true);
    if (o.is_asset_ || !is_playing() || building_ > 0) return;
    if (o.active_in_hierarchy_) {
        run_create_and_enable(o);
        return;
    }
    // Components are collected before any is disabled. If an on_disable switches an object back
    // on, its remaining components pass the second check and stay enabled.
    auto& refs = scratch();
    o.visit_subtree(true, [&](const GameObject& g) {
        for (Component* c : g.components_)
            if (c->live_enabled_) refs.push_back(Ref<Component>(c));
        return true;
    });
    for (auto& r : refs)
        if (Component* c = r.get())
            if (!c->object_->active_in_hierarchy_) disable_component(*c);
    refs.clear();
    --scratch_depth_;
}

void World::begin_edit() { ++edit_depth_; }

// Edits nest, and only the call that brings the depth back to zero wakes the scene; a call without
// a matching begin_edit is ignored. Components created or enabled earlier are passed over by the
// checks in create_component and enable_component.
void World::end_edit() {
    if (edit_depth_ == 0) return;
    if (--edit_depth_ > 0) return;
    // A snapshot, because callbacks may add roots or destroy some during the loop.
    std::vector<Ref<GameObject>> tops(roots_.begin(), roots_.end());
    for (auto& t : tops)
        if (GameObject* g = t.get()) run_create_and_enable(*g);
}

// Lends one buffer per nesting level: a wake-up at depth 0 uses the first, and another started
// from one of its callbacks uses the second, leaving the outer list intact. Callers hold the
// reference while deeper levels add buffers, so scratch_ has to be a container whose growth leaves
// references valid.
std::vector<Ref<Component>>& World::scratch() {
    if (scratch_.size() <= size_t(scratch_depth_)) scratch_.emplace_back();
    auto& v = scratch_[size_t(scratch_depth_++)];
    v.clear();
    return v;
}

// Copies

GameObject& World::clone_tree(const GameObject& src, GameObject* parent,
                              std::unordered_map<const GameObject*, GameObject*>& map) {
    // Copies the tree's shape and the plain state of its objects. Component fields wait for
    // copy_fields, when map knows every copied object and references between them can be
    // redirected.
    GameObject& dst = new_object(src.name_, parent);
    // A copy without a parent belongs to the scene even if its source is a template; with a
    // parent, new_object has already taken over the parent's flag.
    if (!parent) dst.is_asset_ = false;
    dst.tag_ = src.tag_;
    dst.layer_ = src.layer_;
    dst.active_self_ = src.active_self_;
    dst.static_ = src.static_;
    dst.local_position_ = src.local_position_;
    dst.local_rotation_ = src.local_rotation_;
    dst.local_scale_ = src.local_scale_;
    map[&src] = &dst;
    for (Component* c : src.components_) {
        if (c->dead_) continue;
        auto copy = c->type_->create();
        if (!copy) {
            log_.error("'" + c->type_->name() + "' on '" + src.path() + "' cannot be copied.");
            continue;
        }
        copy->enabled_ = c->enabled_;
        // The caller holds building_ above zero, so attaching does not wake the copy before its
        // fields are filled.
        attach_component(dst, *c->type_, std::move(copy));
    }
    for (GameObject* ch : src.children_)
        if (!ch->dead_) clone_tree(*ch, &dst, map);
    return dst;
}

namespace {
// Copies one field according to its kind, going down into records and list elements. A reference
// to something inside the copied tree is turned to its copy, while one to the outside keeps its
// target. For instance, a car's reference to its own wheel leads to the new wheel, but its
// reference to the road still leads to the same road.
void copy_value(const FieldInfo& f, const void* from, void* to,
                const std::unordered_map<const GameObject*, GameObject*>& map) {
    switch (f.kind) {
        case FieldKind::Bool: *static_cast<bool*>(to) = *static_cast<const bool*>(from); break;
        case FieldKind::Int: *static_cast<int*>(to) = *static_cast<const int*>(from); break;
        case FieldKind::Enum: f.set_enum(to, f.get_enum(from)); break;
        case FieldKind::Float: *static_cast<float*>(to) = *static_cast<const float*>(from); break;
        case FieldKind::String: *static_cast<std::string*>(to) = *static_cast<const std::string*>(from); break;
        case FieldKind::Vec2: *static_cast<Vec2*>(to) = *static_cast<const Vec2*>(from); break;
        case FieldKind::Vec3: *static_cast<Vec3*>(to) = *static_cast<const Vec3*>(from); break;
        case FieldKind::Vec4: *static_cast<Vec4*>(to) = *static_cast<const Vec4*>(from); break;
        case FieldKind::Quat: *static_cast<Quat*>(to) = *static_cast<const Quat*>(from); break;
        case FieldKind::Color: *static_cast<Color*>(to) = *static_cast<const Color*>(from); break;
        case FieldKind::Object: {
            GameObject* target = static_cast<const Ref<GameObject>*>(from)->get();
            // An empty reference takes the end() path as well, so it is written as empty.
            auto it = target ? map.find(target) : map.end();
            *static_cast<Ref<GameObject>*>(to) = it != map.end() ? it->second : target;
            break;
        }
        case FieldKind::Component: {
            Component* target = f.get_component(from);
            if (target) {
                auto it = map.find(&target->object());
                if (it != map.end()) {
                    // The same component by position on the copied object.
                    const auto src_list = target->object().components();
                    const auto pos = std::find(src_list.begin(), src_list.end(), target) - src_list.begin();
                    const auto dst_list = it->second->components();
                    target = size_t(pos) < dst_list.size() ? dst_list[size_t(pos)] : nullptr;
                }
            }
            f.set_component(to, target);
            break;
        }
        case FieldKind::Asset: f.asset_ops.set(to, f.asset_ops.get(from)); break;
        case FieldKind::Record:
            for (const FieldInfo& sub : f.record->fields) copy_value(sub, sub.address(from), sub.address(to), map);
            break;
        case FieldKind::List: {
            const size_t n = f.list.size(from);
            // Resized before the loop, so that each element of the target exists when its value is
            // copied in.
            f.list.resize(to, n);
            for (size_t i = 0; i < n; ++i)
                copy_value(*f.element, f.list.at(const_cast<void*>(from), i), f.list.at(to, i), map);
            break;
        }
    }
}
}  // namespace

// Both components must be of the same type, because the field table of the source addresses the
// target too.
void World::copy_fields(const Component& from, Component& to,
                        const std::unordered_map<const GameObject*, GameObject*>& map) {
    const ComponentType& t = *from.type_;
    const void* src = t.self(from);
    void* dst = t.self(to);
    for (const FieldInfo& f : t.fields()) copy_value(f, f.address(src), f.address(dst), map);
}

// Clones the tree, fills in the component fields, then wakes the copy, so on_create already sees
// the copied values. building_ holds back every wake-up in between.
GameObject& World::instantiate(const GameObject& source, GameObject* parent) {
    std::unordered_map<const GameObject*, GameObject*> map;
    ++building_;
    GameObject& top = clone_tree(source, parent, map);
    for (auto& [src, dst] : map) {
        const auto sc = src->components();
        const auto dc = dst->components();
        // Pairs components by type in order; j stands still when a source component has no
        // counterpart. Example: A, B, C where B could not be copied gives A, C. At i = 1, B meets
        // C and is skipped; at i = 2, C meets C and is copied.
        for (size_t i = 0, j = 0; i < sc.size() && j < dc.size(); ++i) {
            if (sc[i]->dead_ || sc[i]->type_ != dc[j]->type_) continue;
            copy_fields(*sc[i], *dc[j], map);
            ++j;
        }
    }
    --building_;
    // clone_tree copied only the objects' own active flags; this works out which of them are
    // active in the hierarchy, which the wake-up below depends on.
    top.refresh_active(parent ? parent->active_in_hierarchy_ : true);
    if (is_playing() && building_ == 0) run_create_and_enable(top);
    return top;
}

GameObject& World::instantiate(const GameObject& source, Vec3 position, Quat rotation, GameObject* parent) {
    // Held above zero across the inner call, which therefore skips its own wake-up and leaves it
    // to the one below.
    ++building_;
    // Place the copy before any of its components wakes up.
    GameObject& top = instantiate(source, parent);
    --building_;
    top.set_position_and_rotation(position, rotation);
    if (is_playing() && building_ == 0) run_create_and_enable(top);
    return top;
}

// Destruction

void World::destroy(GameObject& o, float delay) {
    // Destruction is only queued here and carried out by end_frame. A positive, finite delay goes
    // to timed_destroy_ first, and run_due_timers calls back without a delay when it expires.
    // Zero, negative and non-finite delays are queued at once.
    if (o.dead_) return;
    if (delay > 0 && std::isfinite(delay)) {
        timed_destroy_.push_back({Ref<GameObject>(&o), {}, time_.now() + delay});
        return;
    }
    // A repeated request before the end of the frame is dropped, so the queue holds the object
    // once.
    if (o.destroy_queued_) return;
    o.destroy_queued_ = true;
    pending_destroy_.emplace_back(&o);
}

void World::destroy(Component& c, float delay) {
    if (c.dead_) return;
    if (delay > 0 && std::isfinite(delay)) {
        timed_destroy_.push_back({{}, Ref<Component>(&c), time_.now() + delay});
        return;
    }
    if (c.remove_queued_) return;
    c.remove_queued_ = true;
    pending_remove_.emplace_back(&c);
}

void World::kill_component(Component& c) {
    // Handles empty at once; the memory stays until the end of the frame.
    stop_routines(c, kNoMessage);
    cancel_invoke(c, kNoMessage);
    // Comes after the two calls above: they find the component's routines and delayed calls by
    // comparing Refs with its address, and from here on those Refs read empty.
    release_live(c);
    c.dead_ = true;
    has_dead_ = true;
    structure_changed();
}

void World::destroy_now(Component& c) {
    if (c.dead_) {
        log_.warning("A " + c.type_->name() + " was destroyed twice.");
        return;
    }
    if (c.dying_) return;  // destroyed again from inside its own on_disable or on_destroy
    c.dying_ = true;
    // A component hears on_disable if it was enabled, then on_destroy if it was ever created. Its
    // handles still work in both callbacks and go empty only in kill_component.
    disable_component(c);
    if (c.created_) c.on_destroy();
    // A callback may have destroyed the whole object, and this component with it.
    if (c.dead_) return;
    kill_component(c);
    GameObject& o = *c.object_;
    auto it = std::find(o.components_.begin(), o.components_.end(), &c);
    if (it != o.components_.end()) o.components_.erase(it);
    for (auto& owned : o.owned_)
        if (owned.get() == &c) {
            // Parked rather than freed, because the pass lists and pending_start_ may still hold
            // raw pointers to it until compact() removes them.
            dead_components_.push_back(std::move(owned));
            break;
        }
    std::erase_if(o.owned_, [](const std::unique_ptr<Component>& p) { return !p; });
}

void World::destroy_now(GameObject& o) {
    if (o.dead_) {
        log_.warning("'" + o.name_ + "' was destroyed twice.");
        return;
    }
    if (o.dying_) return;
    // Mark the whole tree first: destroying again from inside one of its callbacks does nothing.
    std::vector<GameObject*> tree;
    o.visit_subtree(true, [&](const GameObject& g) {
        tree.push_back(const_cast<GameObject*>(&g));
        return true;
    });
    for (GameObject* g : tree) g->dying_ = true;
    std::vector<Ref<Component>> comps;
    for (GameObject* g : tree)
        for (Component* c : g->components_) comps.emplace_back(c);
    // Each phase covers the whole tree before the next begins: all on_disable calls, then all
    // on_destroy calls, and only then do handles go empty. A component can thus still reach its
    // siblings and children while it shuts down.
    for (auto& r : comps)
        if (Component* c = r.get()) disable_component(*c);
    for (auto& r : comps)
        if (Component* c = r.get())
            if (c->created_) c->on_destroy();
    for (auto& r : comps)
        if (Component* c = r.get()) {
            c->dying_ = true;
            kill_component(*c);
        }
    for (GameObject* g : tree) {
        if (g->dead_) continue;
        release_live(*g);
        g->dead_ = true;
    }
    has_dead_ = true;
    // Only the top is unhooked from its surroundings. Links inside the tree stay as they are,
    // since the whole tree is parked together.
    if (o.parent_)
        o.parent_->detach_child(&o);
    else
        remove_from_roots(o);
    for (GameObject* g : tree) {
        const size_t i = g->store_index_;
        if (i >= store_.size() || store_[i].get() != g) continue;
        dead_objects_.push_back(std::move(store_[i]));
        // Fills the gap with the last entry instead of shifting the rest. Example: with 5 entries
        // and i = 1, entry 4 moves to slot 1, its store_index_ becomes 1, and store_ shrinks to 4.
        if (i + 1 != store_.size()) {
            store_[i] = std::move(store_.back());
            store_[i]->store_index_ = i;
        }
        store_.pop_back();
    }
}

void World::clear() {
    for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i].system->before_clear();
    while (!roots_.empty()) destroy_now(*roots_.back());
    // Templates go too: a new scene brings its own.
    std::vector<Ref<GameObject>> rest;
    // The scene roots are gone by now, so parentless objects left in store_ are templates. Refs
    // are collected first because destroy_now reorders store_.
    for (auto& s : store_)
        if (!s->parent_) rest.emplace_back(s.get());
    for (auto& r : rest)
        if (GameObject* g = r.get()) destroy_now(*g);
    // Requests made by callbacks during the clearing are dropped as well, so nothing of the old
    // scene is carried into the next.
    pending_destroy_.clear();
    pending_remove_.clear();
    timed_destroy_.clear();
    invokes_.clear();
}

// Messages

void World::collect_receivers(GameObject& o, MessageId id, bool subtree, detail::ReceiverList& out) {
    // The handler is stored beside the Ref, so a kept list can be delivered again without looking
    // it up per component.
    auto take = [&](const GameObject& g) {
        for (Component* c : g.components_)
            if (!c->dead_)
                if (const Handler* h = c->type_->handler(id)) out.refs.push_back({Ref<Component>(c), *h});
        return true;
    };
    // An inactive scene object takes no direct message, whereas a template does although it is not
    // part of the running scene.
    if (subtree)
        o.visit_subtree(false, take);
    else if (o.active_in_hierarchy_ || o.is_asset_)
        take(o);
}

// The same messages go to the same objects again and again (a vehicle's settings, firing); the
// receivers are kept on the object per message until the tree or its components change.
inline detail::ReceiverList& World::receivers(GameObject& o, MessageId id, bool subtree) {
    for (auto& list : o.receiver_lists_)
        if (list->id == id && list->subtree == subtree && list->version == structure_version_) [[likely]]
            return *list;
    return rebuild_receivers(o, id, subtree);
}

// Refills an outdated list in place, or gives the object a new one. A list still being iterated is
// set aside in retired_receivers_, where end_frame frees it once its users count is back to zero.
detail::ReceiverList& World::rebuild_receivers(GameObject& o, MessageId id, bool subtree) {
    std::unique_ptr<detail::ReceiverList>* slot = nullptr;
    for (auto& list : o.receiver_lists_)
        if (list->id == id && list->subtree == subtree) slot = &list;
    if (!slot) {
        slot = &o.receiver_lists_.emplace_back(std::make_unique<detail::ReceiverList>());
    } else if ((*slot)->users > 0) {
        // A delivery further up the stack is still iterating this one: it keeps it.
        retired_receivers_.push_back(std::move(*slot));
        *slot = std::make_unique<detail::ReceiverList>();
    }
    detail::ReceiverList& list = **slot;
    list.id = id;
    list.subtree = subtree;
    list.version = structure_version_;
    list.refs.clear();
    collect_receivers(o, id, subtree, list);
    return list;
}

namespace {
[[gnu::cold, gnu::noinline]] void report_mismatch(Log& log, MessageId id, const Payload& payload, const Component& c,
                                                  const Handler& h) {
    // Used only in the second branch, which deliver() reaches with a component that is present;
    // for other payload kinds this pointer is not to be read.
    const auto* target = static_cast<const Component*>(payload.ref.get());
    if (h.kind != payload.kind)
        log.error("Message '" + message_name(id) + "' carries " + to_string(payload.kind) + " but " + c.type().name() +
                  " on '" + c.object().path() + "' takes " + to_string(h.kind) + "; not delivered.");
    else
        log.error("Message '" + message_name(id) + "' carries a " + target->type().name() + " but " + c.type().name() +
                  " on '" + c.object().path() + "' takes a " + h.ref_type->name() + "; not delivered.");
}
}  // namespace

// Compares the payload's kind with what the handler takes before calling it, so a handler never
// sees a value of another kind. An empty component reference passes the type check, so a handler
// has to expect null. The result says whether the call was made.
inline bool World::deliver(Component& c, const Handler& h, MessageId id, const Payload& payload) {
    if (h.kind != payload.kind) [[unlikely]] {
        report_mismatch(log_, id, payload, c, h);
        return false;
    }
    if (h.kind == PayloadKind::Component && h.ref_type) {
        auto* target = static_cast<Component*>(payload.ref.get());
        if (target && !h.ref_type->matches(*target)) [[unlikely]] {
            report_mismatch(log_, id, payload, c, h);
            return false;
        }
    }
    h.call(c, payload, id);
    return true;
}

// For callers without a receiver list, such as the delayed calls. A type without a handler gives
// false and logs nothing.
bool World::deliver(Component& c, MessageId id, const Payload& payload) {
    const Handler* h = c.type_->handler(id);
    return h && deliver(c, *h, id, payload);
}

namespace {
void report_no_receiver(Log& log, std::string_view message, const GameObject& where) {
    log.error("Message '" + std::string(message) + "' has no receiver on '" + where.path() + "'.");
}
}  // namespace

inline int World::deliver_to(detail::ReceiverList& list, MessageId id, const Payload& payload) {
    // The list stays as it is while in use: handlers may add and destroy anything (destroyed
    // receivers are skipped), and a rebuild meanwhile makes a new list.
    int handled = 0;
    ++list.users;
    for (const auto& e : list.refs)
        if (Component* c = e.ref.get()) handled += deliver(*c, e.handler, id, payload);
    --list.users;
    return handled;
}

// Returns how many components took the message. A destroyed target counts as having no receiver. A
// payload mismatch is logged by deliver() and not counted, so a Required message that meets only
// mismatches logs a missing receiver too.
int World::send(GameObject& target, MessageId id, const Payload& payload, Receiver r) {
    int handled = 0;
    if (!target.dead_ && id != kNoMessage) handled = deliver_to(receivers(target, id, false), id, payload);
    if (handled == 0 && r == Receiver::Required) report_no_receiver(log_, message_name(id), target);
    return handled;
}

int World::send(GameObject& target, std::string_view name, const Payload& payload, Receiver r) {
    const MessageId id = find_message_id(name);
    // A name without an id cannot match a handler, so the object's lists are not touched.
    if (id == kNoMessage) {
        if (r == Receiver::Required) report_no_receiver(log_, name, target);
        return 0;
    }
    return send(target, id, payload, r);
}

int World::broadcast(GameObject& top, MessageId id, const Payload& payload, Receiver r) {
    int handled = 0;
    if (!top.dead_ && id != kNoMessage) handled = deliver_to(receivers(top, id, true), id, payload);
    if (handled == 0 && r == Receiver::Required) report_no_receiver(log_, message_name(id), top);
    return handled;
}

int World::broadcast(GameObject& top, std::string_view name, const Payload& payload, Receiver r) {
    const MessageId id = find_message_id(name);
    if (id == kNoMessage) {
        if (r == Receiver::Required) report_no_receiver(log_, name, top);
        return 0;
    }
    return broadcast(top, id, payload, r);
}

// Routines

World::RoutineSlot* World::slot(RoutineId id) {
    if (id == 0) return nullptr;
    // The low 16 bits hold the slot index plus one, the high 16 the slot's generation. Example:
    // slot 4 in generation 3 has the id 0x00030005. Once the slot is reused its generation is 4,
    // and the old id gives null.
    const uint32_t index = (id & 0xFFFFu) - 1;
    const uint32_t gen = id >> 16;
    if (index >= routines_.size()) return nullptr;
    RoutineSlot& s = routines_[index];
    return s.handle && (s.gen & 0xFFFFu) == gen ? &s : nullptr;
}

RoutineId World::start_routine(Component& owner, Routine routine, MessageId name) {
    // When refused, the parameter still owns the coroutine frame and destroys it on return.
    if (!routine || owner.dead_) return 0;
    uint32_t index;
    if (!free_routines_.empty()) {
        index = free_routines_.back();
        free_routines_.pop_back();
    } else {
        index = uint32_t(routines_.size());
        // A routine id holds the slot index plus one in its low 16 bits.
        TG_ASSERT(index < 0xFFFFu, "more routines at once than a routine id can number");
        routines_.emplace_back();
    }
    RoutineSlot& s = routines_[index];
    // The slot owns the frame from here on; finish_if_done or stop_routine must destroy it.
    s.handle = routine.release();
    s.owner = Ref<Component>(&owner);
    s.name = name;
    s.wait = WaitKind::None;
    // Wraps from 0xFFFF to 0, yet the id cannot become 0, because its low half is at least 1.
    s.gen = (s.gen + 1) & 0xFFFFu;
    const RoutineId id = ((s.gen) << 16) | (index + 1);
    // Set before the first resume: RoutineWait::await_suspend reaches the world through the
    // promise, and suspend_routine finds the slot by this id.
    s.handle.promise().world = this;
    s.handle.promise().id = id;
    // The first step runs at once, inside the call that started the routine.
    s.running = true;
    // Copied out because the routine may start others and make routines_ grow, after which s is
    // not to be relied on. For the same reason finish_if_done looks the slot up again by id.
    Routine::Handle h = s.handle;
    h.resume();
    finish_if_done(id);
    // Gives 0 when the routine already ended during its first step, so callers get an id only for
    // one that is waiting.
    return slot(id) ? id : 0;
}

void World::finish_if_done(RoutineId id) {
    RoutineSlot* s = slot(id);
    if (!s) return;
    s->running = false;
    Routine::Handle h = s->handle;
    const bool owner_gone = !s->owner;
    // Called after each resume. A wait kind still at None means the routine suspended without
    // asking the world for a wait, so nothing would ever resume it and it is ended here. A missing
    // owner was either destroyed during the step or reset by stop_routine.
    if (h.done() || owner_gone || s->wait == WaitKind::None) {
        if (h.done() && h.promise().error) {
            try {
                std::rethrow_exception(h.promise().error);
            } catch (const std::exception& e) {
                log_.error(std::string("A routine stopped with an error: ") + e.what());
            } catch (...) {
                log_.error("A routine stopped with an error.");
            }
        }
        // The slot is emptied before destroy(), because destructors of the routine's locals may
        // start or stop routines themselves.
        s->handle = {};
        s->owner.reset();
        free_routines_.push_back((id & 0xFFFFu) - 1);
        h.destroy();
    }
}

void World::suspend_routine(Routine::Handle h, WaitKind kind, float seconds) {
    RoutineSlot* s = slot(h.promise().id);
    if (!s) return;
    // Written as a negated test so that NaN also becomes a one-frame wait; as a wake time it would
    // never compare as due.
    if (kind == WaitKind::Seconds && !(seconds > 0)) kind = WaitKind::Frame;
    s->wait = kind;
    s->wake_at = time_.now() + double(seconds);
    // Counts physics steps for a PhysicsStep wait and frames for a Frame wait. Example:
    // next_frame() awaited in the update of frame 10 stores 11, so the routine pass of frame 10
    // leaves it and that of frame 11 resumes it.
    s->wake_frame = kind == WaitKind::PhysicsStep ? time_.physics_steps_ + 1 : time_.frame_count_ + 1;
}

void World::stop_routine(RoutineId id) {
    // An id whose routine has ended finds no slot, so stopping it again does nothing.
    RoutineSlot* s = slot(id);
    if (!s) return;
    if (s->running) {
        // Stopping itself from inside: it is finished when it next suspends.
        s->owner.reset();
        return;
    }
    Routine::Handle h = s->handle;
    s->handle = {};
    s->owner.reset();
    free_routines_.push_back((id & 0xFFFFu) - 1);
    h.destroy();
}

void World::stop_routines(Component& owner, MessageId name) {
    for (uint32_t i = 0; i < routines_.size(); ++i) {
        RoutineSlot& s = routines_[i];
        if (!s.handle) continue;
        if (s.owner.get() != &owner) continue;
        // kNoMessage stands for every name, which is how kill_component ends all routines of its
        // component.
        if (name != kNoMessage && s.name != name) continue;
        // Goes through stop_routine because the caller may be one of these routines, and a running
        // frame must not be destroyed.
        stop_routine((s.gen << 16) | (i + 1));
    }
}

size_t World::running_routines() const {
    size_t n = 0;
    for (auto& s : routines_) n += bool(s.handle);
    return n;
}

void World::resume_routines(WaitKind kind) {
    // Taken before the loop, so routines placed in slots added by a resumed routine are left to a
    // later pass.
    const size_t n = routines_.size();
    for (uint32_t i = 0; i < n; ++i) {
        RoutineSlot& s = routines_[i];
        if (!s.handle || s.running || s.wait != kind) continue;
        const RoutineId id = (s.gen << 16) | (i + 1);
        if (!s.owner) {
            stop_routine(id);
            continue;
        }
        bool due = false;
        switch (kind) {
            // A hair of tolerance: float frame lengths summed in double land a wait of whole frames a
            // few ulps short, which would otherwise cost a whole extra frame.
            case WaitKind::Seconds: due = time_.now_ >= s.wake_at - 1e-6; break;
            case WaitKind::Frame: due = time_.frame_count_ >= s.wake_frame; break;
            case WaitKind::PhysicsStep: due = time_.physics_steps_ >= s.wake_frame; break;
            case WaitKind::None: break;
        }
        if (!due) continue;
        // Reset before resuming, so finish_if_done can tell whether the routine has asked for a
        // new wait.
        s.wait = WaitKind::None;
        s.running = true;
        Routine::Handle h = s.handle;
        h.resume();
        finish_if_done(id);
    }
}

void World::invoke(Component& owner, MessageId name, float seconds) {
    // A negative delay counts as zero, and even then the call comes from run_due_timers, not from
    // inside this one.
    invokes_.push_back({Ref<Component>(&owner), name, time_.now() + double(std::max(0.0f, seconds))});
}

void World::cancel_invoke(Component& owner, MessageId name) {
    std::erase_if(invokes_,
                  [&](const Invoke& i) { return i.owner.get() == &owner && (name == kNoMessage || i.name == name); });
}

bool World::is_invoking(const Component& owner, MessageId name) const {
    for (auto& i : invokes_)
        if (i.owner.get() == &owner && i.name == name) return true;
    return false;
}

void World::run_due_timers() {
    // Delayed calls in the order they were asked for; calls added by a call wait for the next frame.
    std::vector<Invoke> due;
    // Due calls are moved out before the first one runs, because a call may itself add to invokes_
    // or cancel entries in it.
    std::erase_if(invokes_, [&](const Invoke& i) {
        if (i.due > time_.now_ + 1e-6) return false;
        due.push_back(i);
        return true;
    });
    for (auto& d : due)
        if (Component* c = d.owner.get()) deliver(*c, d.name, {});
    std::vector<TimedDestroy> expired;
    std::erase_if(timed_destroy_, [&](const TimedDestroy& t) {
        if (t.due > time_.now_ + 1e-6) return false;
        expired.push_back(t);
        return true;
    });
    // Each entry names either an object or a component, and the other Ref is empty. destroy()
    // without a delay only queues, so end_frame carries it out later in this same frame.
    for (auto& t : expired) {
        if (GameObject* g = t.object.get()) destroy(*g);
        if (Component* c = t.component.get()) destroy(*c);
    }
}

// The frame

void World::run_pending_starts() {
    // The size is read again on each turn, so components enabled by an on_start are started in
    // this same run.
    for (size_t i = 0; i < pending_start_.size(); ++i) {
        Component* c = pending_start_[i];
        if (c->dead_) continue;
        // Cleared before the checks below: a component that is disabled by now leaves the list
        // unstarted, and its next enabling must be able to queue it again.
        c->start_queued_ = false;
        if (c->started_ || !c->live_enabled_) continue;
        c->started_ = true;
        c->on_start();
    }
    pending_start_.clear();
}

// Lets a component leave a pass and come back. Leaving only sets a bit, and the next run_pass
// removes the entry, so no list shrinks while it is walked. Coming back before that removal keeps
// the old place; coming back after it appends the component at the end.
void World::set_in_pass(Component& c, Callback pass, bool in) {
    const uint32_t bit = 1u << uint32_t(pass);
    if (!c.type_->has(pass)) return;
    if (!in) {
        if (c.passes_off_ & bit) return;
        c.passes_off_ |= bit;
        pass_has_leavers_[size_t(pass)] = true;
        return;
    }
    if (!(c.passes_off_ & bit)) return;
    c.passes_off_ &= ~bit;
    // Set only once the entry is really gone. Without this check a component that returned early
    // would stand in the list twice and be called twice per pass.
    if (c.passes_removed_ & bit) {
        c.passes_removed_ &= ~bit;
        if (c.created_ && !c.dead_) pass_lists_[size_t(pass)].push_back(&c);
    }
}

void World::run_pass(Callback cb) {
    // Before each pass, so that a component enabled since the last one gets its on_start ahead of
    // its first callback here.
    run_pending_starts();
    auto& list = pass_lists_[size_t(cb)];
    const uint32_t bit = 1u << uint32_t(cb);
    if (pass_has_leavers_[size_t(cb)]) {
        pass_has_leavers_[size_t(cb)] = false;
        std::erase_if(list, [bit](Component* c) {
            if (!(c->passes_off_ & bit)) return false;
            c->passes_removed_ |= bit;
            return true;
        });
    }
    // Components added during the pass land beyond n and wait for the next one. Walking by index
    // also survives the list growing under the loop.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        // Tested at the moment of the call, since an earlier callback in this pass may have
        // disabled or destroyed this component or taken it out of the pass.
        if (!frame_allows(*c) || (c->passes_off_ & bit)) continue;
        switch (cb) {
            case Callback::Update: c->on_update(); break;
            case Callback::LateUpdate: c->on_late_update(); break;
            case Callback::PhysicsStep: c->on_physics_step(); break;
            case Callback::Gui: c->on_gui(); break;
            default: break;
        }
    }
}

namespace {
// Adds the time since the last mark to a slot of the profile; does nothing unless profiling.
class PhaseClock {
public:
    explicit PhaseClock(bool on) : on_(on) {
        if (on_) last_ = std::chrono::steady_clock::now();
    }
    void mark(double& slot) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        slot += std::chrono::duration<double>(now - last_).count();
        // Each mark starts the next phase, so consecutive phases leave no time uncounted between
        // them.
        last_ = now;
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point last_;
};
}  // namespace

void World::physics_step() {
    // Counted before the work: next_physics_step() awaited during step 7 stores 8, so the resume
    // at the end of step 7 leaves it waiting.
    ++time_.physics_steps_;
    // Inside a step, game time reads as the time this step simulates up to.
    time_.fixed_now_ += time_.fixed_delta_;
    time_.in_physics_step_ = true;
    PhaseClock clock(profiling_);
    run_pass(Callback::PhysicsStep);
    clock.mark(profile_.physics_components);
    for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i].system->physics_step(time_.fixed_delta_);
    clock.mark(profile_.physics_subsystems);
    resume_routines(WaitKind::PhysicsStep);
    clock.mark(profile_.routines);
    time_.in_physics_step_ = false;
}

void World::step(float frame_seconds) {
    TG_ASSERT(!in_step_, "World::step called from inside a frame");
    in_step_ = true;
    // A negative or non-finite length would spoil the running clocks, so it counts as a frame of
    // no length.
    if (!std::isfinite(frame_seconds) || frame_seconds < 0) frame_seconds = 0;
    ++time_.frame_count_;
    time_.unscaled_delta_ = std::min(frame_seconds, time_.max_delta_);
    // Example with the default limit of a third of a second: a frame of 0.5 s counts as about
    // 0.333 s, and at scale 0.5 game time advances by about 0.167 s.
    time_.delta_ = time_.unscaled_delta_ * time_.scale_;
    // A paused world still runs its whole frame, with game time standing still. A requested single
    // step lets one fixed step of time through, enough for exactly one physics step; unscaled time
    // goes on regardless.
    if (paused_) {
        time_.delta_ = single_steps_ > 0 ? time_.fixed_delta_ : 0.0f;
        single_steps_ -= single_steps_ > 0;
    }
    time_.unscaled_now_ += time_.unscaled_delta_;
    time_.now_ += time_.delta_;
    for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i].system->begin_frame(time_.unscaled_delta_);

    // Physics catches up with game time in whole steps; the remainder carries into the next frame.
    time_.accumulator_ += time_.delta_;
    const double fixed = time_.fixed_delta_;
    // Example with steps of 0.02 s: 0.005 left over plus a frame of 0.04 makes 0.045, so two steps
    // run and 0.005 remains. The small slack counts a sum that rounding left just short of a whole
    // step, which can leave the accumulator a hair below zero.
    while (time_.accumulator_ + 1e-7 >= fixed) {
        time_.accumulator_ -= fixed;
        physics_step();
    }
    // Derived from now_ again each frame, so that rounding in the per-step additions does not pile
    // up. With now_ at 1.045 and 0.005 left over, the last step time is 1.04.
    time_.fixed_now_ = time_.now_ - time_.accumulator_;

    PhaseClock clock(profiling_);
    run_pass(Callback::Update);
    clock.mark(profile_.update);
    // Frame waits are served before Seconds waits, so when both come due in one frame the
    // next_frame() routines run first.
    resume_routines(WaitKind::Frame);
    resume_routines(WaitKind::Seconds);
    run_due_timers();
    clock.mark(profile_.routines);
    run_pass(Callback::LateUpdate);
    clock.mark(profile_.late_update);
    for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i].system->late_frame();
    clock.mark(profile_.late_frame);
    run_pass(Callback::Gui);
    clock.mark(profile_.gui);
    end_frame();
    clock.mark(profile_.end_frame);
    profile_.frames += profiling_;
    TG_ASSERT(scratch_depth_ == 0, "a receiver buffer of the frame was not given back");
    in_step_ = false;
}

void World::end_frame() {
    // Destroying may queue more destruction; run until nothing is left.
    while (!pending_destroy_.empty() || !pending_remove_.empty()) {
        // Moved out before the walk, because the callbacks of destroy_now may queue further
        // entries; the outer loop picks those up.
        auto objs = std::move(pending_destroy_);
        pending_destroy_.clear();
        for (auto& r : objs)
            if (GameObject* g = r.get()) destroy_now(*g);
        // Components of the objects just destroyed read as empty here, so they are not destroyed a
        // second time.
        auto comps = std::move(pending_remove_);
        pending_remove_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) destroy_now(*c);
    }
    for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i].system->end_of_frame();
    std::erase_if(retired_receivers_, [](const auto& list) { return list->users == 0; });
    if (pending_scene_) {
        // Taken out and reset before it runs, so that build may request a further scene change,
        // which then waits for the end of the next frame.
        auto build = std::move(pending_scene_);
        pending_scene_ = nullptr;
        clear();
        scene_name_ = std::move(pending_scene_name_);
        build(*this);
    }
    // Comes last, when the frame's passes are over and nothing in them still walks the raw
    // pointers.
    compact();
}

void World::compact() {
    if (!has_dead_) return;
    // The pass lists and pending_start_ must lose their pointers to dead components before the
    // memory is freed below. Components of a destroyed object are freed along with it, as its
    // owned_ still holds them.
    for (auto& list : pass_lists_) std::erase_if(list, [](Component* c) { return c->dead_; });
    std::erase_if(pending_start_, [](Component* c) { return c->dead_; });
    dead_components_.clear();
    dead_objects_.clear();
    has_dead_ = false;
}

// Only records the request, and end_frame carries it out once the queued destruction is done. A
// second request in the same frame replaces the first.
void World::request_scene_change(std::string name, std::function<void(World&)> build) {
    pending_scene_name_ = std::move(name);
    pending_scene_ = std::move(build);
}

}  // namespace tg

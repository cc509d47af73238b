#pragma once
// The engine's world: owns every scene object, the frame loop, time, the random source, the log and
// the engine subsystems. There is no engine state outside it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/world/component.h"
#include "platform/world/game_object.h"
#include "platform/world/log.h"
#include "platform/world/message.h"
#include "platform/world/random.h"
#include "platform/world/routine.h"
#include "platform/world/subsystem.h"
#include "platform/world/time.h"

namespace tg {

// Where a frame's time goes, accumulated while profiling is on: the game logic's passes against the
// engine subsystems (the physics world's step is inside `physics_subsystems`).
struct FrameProfile {
    double physics_components = 0;  // on_physics_step
    double physics_subsystems = 0;  // the physics world step, contacts, navigation updates
    double update = 0;              // on_update
    double routines = 0;            // routines and delayed calls
    double late_update = 0;         // on_late_update
    double late_frame = 0;          // visibility
    double gui = 0;                 // on_gui
    double end_frame = 0;           // destruction, end-of-frame subsystems (a window's drawing), scene changes
    uint64_t frames = 0;
    double logic() const { return physics_components + update + routines + late_update + gui; }
};

struct WorldSettings {
    uint64_t seed = 1;
    bool echo_log = true;
};

class World {
public:
    explicit World(WorldSettings settings = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Objects
    GameObject& create_object(std::string name = "GameObject", GameObject* parent = nullptr);
    // Copies a live object tree (or a loaded template) with every component's declared fields;
    // references that point into the source tree point into the copy.
    GameObject& instantiate(const GameObject& source, GameObject* parent = nullptr);
    GameObject& instantiate(const GameObject& source, Vec3 position, Quat rotation, GameObject* parent = nullptr);
    // A root outside the scene for a loaded template: no callbacks run on it or below it, scene
    // searches don't see it, and instantiate() copies it into the scene.
    GameObject& create_template_root(std::string name);
    // At the end of the frame, or after `delay_seconds` of game time (then at the end of that frame).
    void destroy(GameObject& object, float delay_seconds = 0);
    void destroy(Component& component, float delay_seconds = 0);
    // At once: callbacks run and handles empty now; the memory is reclaimed at the end of the frame,
    // so a component may destroy its own object inside a callback.
    void destroy_now(GameObject& object);
    void destroy_now(Component& component);
    // Destroys every scene object at once (scene change, shutdown).
    void clear();

    std::span<GameObject* const> roots() const { return roots_; }
    GameObject* find(std::string_view name) const;  // by name, or by a path "a/b" from a root
    GameObject* find_with_tag(std::string_view tag) const;
    std::vector<GameObject*> find_all_with_tag(std::string_view tag) const;
    template <class T>
    T* find_component(bool include_inactive = false) const {
        for (GameObject* r : roots_)
            if (T* t = r->get_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> find_components(bool include_inactive = false) const {
        std::vector<T*> out;
        for (GameObject* r : roots_)
            for (T* t : r->get_all_in_children<T>(include_inactive)) out.push_back(t);
        return out;
    }

    // Messages (synchronous; see docs/architecture.md for who receives them).
    int send(GameObject& target, MessageId message, const Payload& payload = {}, Receiver r = Receiver::Optional);
    int send(GameObject& target, std::string_view message, const Payload& payload = {},
             Receiver r = Receiver::Optional);
    int broadcast(GameObject& top, MessageId message, const Payload& payload = {}, Receiver r = Receiver::Optional);
    int broadcast(GameObject& top, std::string_view message, const Payload& payload = {},
                  Receiver r = Receiver::Optional);
    // Declared messages: the payload's type is the message's.
    template <class P>
    int send(GameObject& target, const Message<P>& message, const std::type_identity_t<P>& payload,
             Receiver r = Receiver::Optional) requires(!std::is_void_v<P>) {
        return send(target, message.id(), Payload(payload), r);
    }
    int send(GameObject& target, const Message<>& message, Receiver r = Receiver::Optional) {
        return send(target, message.id(), Payload(), r);
    }
    template <class P>
    int broadcast(GameObject& top, const Message<P>& message, const std::type_identity_t<P>& payload,
                  Receiver r = Receiver::Optional) requires(!std::is_void_v<P>) {
        return broadcast(top, message.id(), Payload(payload), r);
    }
    int broadcast(GameObject& top, const Message<>& message, Receiver r = Receiver::Optional) {
        return broadcast(top, message.id(), Payload(), r);
    }
    // Runs one component's handler; false (and a log line) when it has none or the payload does not fit.
    bool deliver(Component& c, MessageId message, const Payload& payload);

    // The frame loop
    void step(float frame_seconds);
    void run_frames(int frames, float frame_seconds) {
        for (int i = 0; i < frames; ++i) step(frame_seconds);
    }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Log& log() { return log_; }
    void set_profiling(bool on) { profiling_ = on; }
    bool profiling() const { return profiling_; }
    // A tool's pause: frames keep running (input, updates, drawing) but game time and physics stand
    // still, as with a time scale of 0. Each single step lets the next frame advance by exactly one
    // physics step.
    void set_paused(bool paused) {
        paused_ = paused;
        single_steps_ = 0;
    }
    bool paused() const { return paused_; }
    void single_step() {
        if (paused_) ++single_steps_;
    }
    const FrameProfile& profile() const { return profile_; }
    void reset_profile() { profile_ = {}; }
    Random& random() { return random_; }

    // The edit phase: objects built while it lasts get no callbacks; when it ends, every object built
    // during it is created, enabled and queued for start as one tree.
    bool is_playing() const { return edit_depth_ == 0; }
    void begin_edit();
    void end_edit();

    template <class S>
    S& subsystem() {
        const std::type_index key(typeid(S));
        for (auto& e : subsystems_)
            if (e.key == key) return static_cast<S&>(*e.system);
        auto owned = std::make_unique<S>(*this);
        S& ref = *owned;
        add_subsystem(key, std::move(owned));
        return ref;
    }
    template <class S>
    S* find_subsystem() const {
        const std::type_index key(typeid(S));
        for (auto& e : subsystems_)
            if (e.key == key) return static_cast<S*>(e.system.get());
        return nullptr;
    }

    // Scene changes happen at the end of the frame: every object is destroyed, then `build` runs.
    void request_scene_change(std::string name, std::function<void(World&)> build);
    const std::string& active_scene_name() const { return scene_name_; }
    void set_active_scene_name(std::string name) { scene_name_ = std::move(name); }

    // Routines (used by Component)
    RoutineId start_routine(Component& owner, Routine routine, MessageId name);
    void stop_routine(RoutineId id);
    void stop_routines(Component& owner, MessageId name);  // kNoMessage: all of them
    size_t running_routines() const;
    void invoke(Component& owner, MessageId name, float seconds);
    void cancel_invoke(Component& owner, MessageId name);  // kNoMessage: all of them
    bool is_invoking(const Component& owner, MessageId name) const;
    void suspend_routine(Routine::Handle h, WaitKind kind, float seconds);

    // Leaves a component out of one frame pass (Update, LateUpdate, PhysicsStep, Gui) that its type
    // handles, or takes it back in: for instances that have nothing to do there, such as the pieces
    // of a belt that their parent places. Taken back in, it runs after those already in the pass.
    void set_in_pass(Component& c, Callback pass, bool in);
    size_t object_count() const { return store_.size(); }
    // Any change of the tree, of active flags or of which components exist; message receiver lists
    // cached by send and broadcast are valid while it stays the same.
    void structure_changed() { ++structure_version_; }
    uint64_t structure_version() const { return structure_version_; }
    // Watched objects (GameObject::set_watched) whose world placement changed since the last call, each
    // once; `out` is replaced. Handles of objects destroyed meanwhile read as empty.
    void take_moved_watched(std::vector<Ref<GameObject>>& out) {
        out.clear();
        out.swap(moved_watched_);
        for (const Ref<GameObject>& r : out)
            if (GameObject* o = r.get()) o->unflag_moved();
    }
    void for_each_subsystem(const std::function<void(Subsystem&)>& fn) const {
        for (auto& e : subsystems_) fn(*e.system);
    }

private:
    friend class GameObject;
    friend class Component;

    struct SubsystemEntry {
        std::type_index key;
        std::unique_ptr<Subsystem> system;
    };
    struct RoutineSlot {
        Routine::Handle handle;
        Ref<Component> owner;
        MessageId name = kNoMessage;
        WaitKind wait = WaitKind::None;
        double wake_at = 0;
        uint64_t wake_frame = 0;
        uint32_t gen = 0;
        bool running = false;
    };
    struct Invoke {
        Ref<Component> owner;
        MessageId name;
        double due;
    };
    struct TimedDestroy {
        Ref<GameObject> object;
        Ref<Component> component;
        double due;
    };

    void add_subsystem(std::type_index key, std::unique_ptr<Subsystem> s);
    Component& attach_component(GameObject& o, const ComponentType& type, std::unique_ptr<Component> c);
    GameObject& clone_tree(const GameObject& src, GameObject* parent,
                           std::unordered_map<const GameObject*, GameObject*>& map);
    std::vector<Ref<Component>>& scratch();
    void collect_receivers(GameObject& o, MessageId id, bool subtree, detail::ReceiverList& out);
    detail::ReceiverList& receivers(GameObject& o, MessageId id, bool subtree);
    detail::ReceiverList& rebuild_receivers(GameObject& o, MessageId id, bool subtree);
    int deliver_to(detail::ReceiverList& list, MessageId id, const Payload& payload);
    bool deliver(Component& c, const Handler& h, MessageId id, const Payload& payload);
    void register_live(Live& l);
    void release_live(Live& l);
    GameObject& new_object(std::string name, GameObject* parent);
    // Lifecycle
    void run_create_and_enable(GameObject& top);
    void create_component(Component& c);
    void enable_component(Component& c);
    void disable_component(Component& c);
    void on_active_changed(GameObject& o);
    void on_component_enabled_changed(Component& c);
    void queue_start(Component& c);
    void run_pending_starts();
    void run_pass(Callback cb);
    void physics_step();
    void resume_routines(WaitKind kind);
    void run_due_timers();
    void end_frame();
    void compact();
    void kill_component(Component& c);
    void kill_object_tree(GameObject& o);
    void remove_from_roots(GameObject& o);
    bool frame_allows(const Component& c) const;
    void copy_fields(const Component& from, Component& to,
                     const std::unordered_map<const GameObject*, GameObject*>& map);
    RoutineSlot* slot(RoutineId id);
    void finish_if_done(RoutineId id);

    Time time_;
    Log log_;
    Random random_;
    std::deque<uint32_t> liveness_;
    std::vector<uint32_t> free_cells_;
    std::vector<std::unique_ptr<GameObject>> store_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> pass_lists_[size_t(Callback::Count)];
    bool pass_has_leavers_[size_t(Callback::Count)] = {};
    std::vector<Component*> pending_start_;
    std::vector<Ref<GameObject>> pending_destroy_;
    std::vector<Ref<Component>> pending_remove_;
    std::vector<TimedDestroy> timed_destroy_;
    std::vector<std::unique_ptr<GameObject>> dead_objects_;
    std::vector<std::unique_ptr<Component>> dead_components_;
    std::vector<RoutineSlot> routines_;
    std::vector<uint32_t> free_routines_;
    std::vector<Invoke> invokes_;
    std::vector<SubsystemEntry> subsystems_;
    std::function<void(World&)> pending_scene_;
    std::string pending_scene_name_;
    std::string scene_name_;
    // Receiver lists replaced while a delivery was still iterating them; freed at the end of the frame.
    std::vector<std::unique_ptr<detail::ReceiverList>> retired_receivers_;
    uint64_t structure_version_ = 1;
    std::vector<Ref<GameObject>> moved_watched_;
    // A deque, so that a nested pass taking a new list never moves the lists of the passes around it.
    std::deque<std::vector<Ref<Component>>> scratch_;
    int scratch_depth_ = 0;
    FrameProfile profile_;
    bool profiling_ = false;
    bool paused_ = false;
    int single_steps_ = 0;
    int edit_depth_ = 0;
    int building_ = 0;  // inside instantiate: lifecycle waits until the copy is complete
    bool has_dead_ = false;
    bool in_step_ = false;
};

}  // namespace tg

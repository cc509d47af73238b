#pragma once
// Components: plain classes attached to scene objects. A component type overrides only the callbacks
// it needs; the world visits a component for a callback only when its type overrides it, which is
// found out at compile time when the type is first used.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/world/fields.h"
#include "platform/world/message.h"
#include "platform/world/ref.h"
#include "platform/world/routine.h"

namespace tg {

class World;
class GameObject;
class Component;
class Collider;
struct Collision;

enum class Callback : uint32_t {
    Create,
    Enable,
    Start,
    Update,
    LateUpdate,
    PhysicsStep,
    Gui,
    Disable,
    Destroy,
    TriggerEnter,
    TriggerStay,
    TriggerExit,
    CollisionEnter,
    CollisionStay,
    CollisionExit,
    JointBreak,
    BecameVisible,
    BecameInvisible,
    Count
};

// One message handler of a component type.
struct Handler {
    // `id` is the message being delivered: a handler that is a stepped routine is named after it.
    void (*call)(Component& self, const Payload& payload, MessageId id) = nullptr;
    PayloadKind kind = PayloadKind::None;
    const ComponentType* ref_type = nullptr;  // for component payloads: the handler's parameter type
};

template <class T>
class TypeBuilder;

// A read-only value of a component that listings, dumps and the inspector show beside its settings:
// public state (read by other components) or private state (the component's own bookkeeping). Files
// never set it. It is read through a copy, so a getter may compute it.
struct StateInfo {
    FieldInfo value;  // the value's description; its offset is 0 within the copy
    bool is_private = false;
    std::shared_ptr<void> (*make)() = nullptr;              // a default value to read into
    std::function<void(const Component&, void* out)> read;  // writes the current value to `out`
};

class ComponentType {
public:
    const std::string& name() const { return name_; }
    bool has(Callback cb) const { return callbacks_ & (1u << uint32_t(cb)); }
    uint32_t callbacks() const { return callbacks_; }
    const std::vector<FieldInfo>& fields() const { return fields_; }
    const FieldInfo* field(std::string_view name) const;
    const std::vector<StateInfo>& state() const { return state_; }
    const StateInfo* state(std::string_view name) const {
        for (const StateInfo& s : state_)
            if (s.value.name == name) return &s;
        return nullptr;
    }
    // Reads one state value of `c` into a fresh copy and hands its address to `use`.
    template <class F>
    void read_state(const Component& c, const StateInfo& s, F&& use) const {
        std::shared_ptr<void> v = s.make();
        s.read(c, v.get());
        use(s.value, static_cast<const void*>(v.get()));
    }
    const Handler* handler(MessageId id) const {
        return id < handlers_.size() && handlers_[id].call ? &handlers_[id] : nullptr;
    }
    // The ids of every message this type handles.
    std::vector<MessageId> handled_messages() const {
        std::vector<MessageId> ids;
        for (MessageId id = 0; id < handlers_.size(); ++id)
            if (handlers_[id].call) ids.push_back(id);
        return ids;
    }
    // At most one component of this type per object (a second add is refused with a log line).
    bool unique_per_object() const { return unique_; }
    bool registered() const { return registered_; }
    std::unique_ptr<Component> create() const { return factory_(); }
    // The most-derived object's address, which field offsets are measured from.
    void* self(Component& c) const { return self_(c); }
    const void* self(const Component& c) const { return self_(const_cast<Component&>(c)); }
    // Whether `c` is of this type or derived from it (typed references in fields and payloads).
    bool matches(const Component& c) const { return test_(c); }
    // A default-constructed instance kept for reading defaults (component listings); null for types
    // that cannot be default-constructed.
    const Component* defaults() const { return probe_.get(); }

    template <class T>
    static ComponentType& of();
    template <class T>
    static bool register_type(const char* name, void (*describe)(TypeBuilder<T>&));
    // Names a type that is only a base of registered types (an interface that a lower module owns and
    // a higher one implements), for listings and log lines; it stays unregistered.
    template <class T>
    static bool name_interface(const char* name) {
        if (!of<T>().registered_) of<T>().name_ = name;
        return true;
    }

private:
    template <class T>
    friend class TypeBuilder;
    std::string name_;
    uint32_t callbacks_ = 0;
    bool unique_ = false;
    bool registered_ = false;
    std::vector<FieldInfo> fields_;
    std::vector<StateInfo> state_;
    std::vector<Handler> handlers_;
    std::unique_ptr<Component> (*factory_)() = nullptr;
    void* (*self_)(Component&) = nullptr;
    bool (*test_)(const Component&) = nullptr;
    std::shared_ptr<Component> probe_;
    void set_handler(MessageId id, Handler h);
};

class Component : public Live {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& object() const { return *object_; }
    World& world() const;
    const ComponentType& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool is_active_and_enabled() const;
    bool started() const { return started_; }

    // Stepped routines. A routine runs its first step at once and ends when it returns, is stopped,
    // or this component or its object is destroyed.
    RoutineId start_routine(Routine routine, std::string_view name = {});
    // Starts a handler routine by its name, as a message to this component alone would.
    bool start_routine(std::string_view name, const Payload& payload = {});
    void stop_routine(RoutineId id);
    void stop_routine(std::string_view name);
    void stop_all_routines();
    // Delayed calls: runs the no-payload handler `name` of this component after `seconds` of game time.
    void invoke(std::string_view name, float seconds);
    bool start_routine(const Message<>& routine) { return start_routine(routine.name()); }
    template <class P>
    bool start_routine(const Message<P>& routine, const std::type_identity_t<P>& payload) requires(!std::is_void_v<P>) {
        return start_routine(routine.name(), Payload(payload));
    }
    void cancel_invoke(std::string_view name = {});
    bool is_invoking(std::string_view name) const;

    virtual void on_create() {}
    virtual void on_enable() {}
    virtual void on_start() {}
    virtual void on_update() {}
    virtual void on_late_update() {}
    virtual void on_physics_step() {}
    virtual void on_gui() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_trigger_stay(Collider&) {}
    virtual void on_trigger_exit(Collider&) {}
    virtual void on_collision_enter(const Collision&) {}
    virtual void on_collision_stay(const Collision&) {}
    virtual void on_collision_exit(const Collision&) {}
    virtual void on_joint_break(float) {}
    virtual void on_became_visible() {}
    virtual void on_became_invisible() {}

private:
    friend class World;
    friend class GameObject;
    GameObject* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;       // on_create ran
    bool live_enabled_ = false;  // on_enable ran without a matching on_disable
    bool started_ = false;
    bool start_queued_ = false;
    bool dead_ = false;
    bool dying_ = false;
    bool remove_queued_ = false;
    uint32_t passes_off_ = 0;      // frame passes (bit per Callback) this one asked to be left out of
    uint32_t passes_removed_ = 0;  // ... and that have dropped it from their lists
};

namespace detail {
template <class T>
uint32_t callback_mask() {
    uint32_t m = 0;
#define TG_CB(fn, bit) \
    if constexpr (!std::is_same_v<decltype(&T::fn), decltype(&Component::fn)>) m |= 1u << uint32_t(Callback::bit);
    TG_CB(on_create, Create)
    TG_CB(on_enable, Enable)
    TG_CB(on_start, Start)
    TG_CB(on_update, Update)
    TG_CB(on_late_update, LateUpdate)
    TG_CB(on_physics_step, PhysicsStep)
    TG_CB(on_gui, Gui)
    TG_CB(on_disable, Disable)
    TG_CB(on_destroy, Destroy)
    TG_CB(on_trigger_enter, TriggerEnter)
    TG_CB(on_trigger_stay, TriggerStay)
    TG_CB(on_trigger_exit, TriggerExit)
    TG_CB(on_collision_enter, CollisionEnter)
    TG_CB(on_collision_stay, CollisionStay)
    TG_CB(on_collision_exit, CollisionExit)
    TG_CB(on_joint_break, JointBreak)
    TG_CB(on_became_visible, BecameVisible)
    TG_CB(on_became_invisible, BecameInvisible)
#undef TG_CB
    return m;
}

template <class T>
const ComponentType& component_type_of() {
    return ComponentType::of<T>();
}

// Handler thunks: one per (type, method), chosen by the method's parameter type.
template <class A>
A payload_as(const Payload& p) {
    if constexpr (std::is_same_v<A, int>)
        return p.i;
    else if constexpr (std::is_same_v<A, float>)
        return p.f;
    else if constexpr (std::is_same_v<A, bool>)
        return p.b;
    else if constexpr (std::is_same_v<A, GameObject*>)
        return static_cast<GameObject*>(p.ref.get());
    else if constexpr (std::is_same_v<A, Ref<GameObject>>)
        return Ref<GameObject>(static_cast<GameObject*>(p.ref.get()));
    else if constexpr (is_ref<A>::value) {
        using C = typename is_ref<A>::target;
        return A(static_cast<C*>(static_cast<Component*>(p.ref.get())));
    } else {
        using C = std::remove_pointer_t<A>;
        return static_cast<C*>(static_cast<Component*>(p.ref.get()));
    }
}

template <class A>
const ComponentType* payload_ref_type() {
    if constexpr (is_ref<A>::value) {
        using C = typename is_ref<A>::target;
        if constexpr (std::is_base_of_v<Component, C> && !std::is_same_v<C, Component>)
            return &ComponentType::of<C>();
        else
            return nullptr;
    } else if constexpr (std::is_pointer_v<A>) {
        using C = std::remove_pointer_t<A>;
        if constexpr (std::is_base_of_v<Component, C> && !std::is_same_v<C, Component>)
            return &ComponentType::of<C>();
        else
            return nullptr;
    } else {
        return nullptr;
    }
}

void run_returned_routine(Component& self, Routine&& r, MessageId id);

template <auto M>
struct method_traits;
template <class T, class R, R (T::*M)()>
struct method_traits<M> {
    using Arg = void;
    static Handler make() {
        Handler h;
        h.kind = PayloadKind::None;
        h.call = [](Component& c, const Payload&, MessageId id) {
            auto& self = static_cast<T&>(c);
            if constexpr (std::is_same_v<R, Routine>)
                run_returned_routine(c, (self.*M)(), id);
            else
                (void)(self.*M)(), (void)id;
        };
        return h;
    }
};
template <class T, class R, class A, R (T::*M)(A)>
struct method_traits<M> {
    using Arg = std::remove_cvref_t<A>;
    static Handler make() {
        Handler h;
        h.kind = payload_kind_of<Arg>();
        h.ref_type = payload_ref_type<Arg>();
        h.call = [](Component& c, const Payload& p, MessageId id) {
            auto& self = static_cast<T&>(c);
            if constexpr (std::is_same_v<R, Routine>)
                run_returned_routine(c, (self.*M)(payload_as<Arg>(p)), id);
            else
                (void)(self.*M)(payload_as<Arg>(p)), (void)id;
        };
        return h;
    }
};
}  // namespace detail

// The builder a component type's registration body receives.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(ComponentType& t) : t_(t) {}
    template <class V>
    TypeBuilder& field(std::string name, V T::*member) {
        Fields<T> f(t_.fields_);
        f.field(std::move(name), member);
        return *this;
    }
    // Declares a field of a base class under this type.
    template <class B, class V>
    TypeBuilder& field(std::string name, V B::*member) requires(!std::is_same_v<B, T> && std::is_base_of_v<B, T>) {
        return field(std::move(name), static_cast<V T::*>(member));
    }
    template <auto M>
    TypeBuilder& handler(std::string_view name) {
        const MessageId id = message_id(name);
        t_.set_handler(id, detail::method_traits<M>::make());
        return *this;
    }
    // A handler of a declared message; the method must take the message's payload.
    template <auto M, class P>
    TypeBuilder& handler(const Message<P>& message) {
        using A = typename detail::method_traits<M>::Arg;
        static_assert(std::is_void_v<A> == std::is_void_v<P>, "the handler and the message disagree on a payload");
        if constexpr (!std::is_void_v<P>)
            static_assert(detail::payload_kind_of<A>() == detail::payload_kind_of<P>() && std::is_convertible_v<P, A>,
                          "the handler's parameter does not take the message's payload");
        t_.set_handler(message.id(), detail::method_traits<M>::make());
        return *this;
    }
    // Read-only state: `get` is a member (`&T::L_Input_Rate`), a const member function or a callable
    // taking `const T&`; its result must be a type a field may have.
    template <class F>
    TypeBuilder& state(std::string name, F get) {
        return add_state(std::move(name), std::move(get), false);
    }
    template <class F>
    TypeBuilder& private_state(std::string name, F get) {
        return add_state(std::move(name), std::move(get), true);
    }
    TypeBuilder& unique() {
        t_.unique_ = true;
        return *this;
    }

private:
    template <class F>
    TypeBuilder& add_state(std::string name, F get, bool is_private) {
        using V = std::remove_cvref_t<std::invoke_result_t<F&, const T&>>;
        StateInfo s;
        s.value.name = std::move(name);
        detail::describe_value<V>(s.value);
        s.is_private = is_private;
        s.make = [] { return std::static_pointer_cast<void>(std::make_shared<V>()); };
        s.read = [get = std::move(get)](const Component& c, void* out) {
            *static_cast<V*>(out) = std::invoke(get, static_cast<const T&>(c));
        };
        t_.state_.push_back(std::move(s));
        return *this;
    }
    ComponentType& t_;
};

template <class T>
ComponentType& ComponentType::of() {
    static_assert(std::is_base_of_v<Component, T>);
    static ComponentType type = [] {
        ComponentType t;
        t.callbacks_ = detail::callback_mask<T>();
        t.name_ = "component";
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            t.factory_ = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        }
        t.self_ = [](Component& c) -> void* { return static_cast<T*>(&c); };
        t.test_ = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        return t;
    }();
    return type;
}

void add_to_registry(ComponentType& type);
// Every registered component type, by scene name.
const ComponentType* find_component_type(std::string_view name);
std::vector<const ComponentType*> registered_component_types();

template <class T>
bool register_component(const char* name, void (*describe)(TypeBuilder<T>&)) {
    return ComponentType::register_type<T>(name, describe);
}

template <class T>
bool ComponentType::register_type(const char* name, void (*describe)(TypeBuilder<T>&)) {
    ComponentType& t = ComponentType::of<T>();
    t.name_ = name;
    t.registered_ = true;
    TypeBuilder<T> b(t);
    describe(b);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) t.probe_ = std::make_shared<T>();
    add_to_registry(t);
    return true;
}

}  // namespace tg

// Registers a component type under its scene name and declares its fields and handlers:
//   TG_COMPONENT(Drive_Control_CS, "Drive_Control_CS") {
//       t.field("Torque", &Drive_Control_CS::Torque);
//       t.handler<&Drive_Control_CS::Set_Input_Type>("Set_Input_Type");
//   }
// Names a component interface: TG_COMPONENT_INTERFACE(Drive_Orders); at namespace scope in its header.
#define TG_COMPONENT_INTERFACE(T) inline const bool tg_interface_named_##T = ::tg::ComponentType::name_interface<T>(#T)

#define TG_COMPONENT(T, NAME)                                                                                   \
    static void tg_describe_##T(::tg::TypeBuilder<T>& t);                                                       \
    [[maybe_unused]] static const bool tg_registered_##T = ::tg::register_component<T>(NAME, &tg_describe_##T); \
    static void tg_describe_##T([[maybe_unused]] ::tg::TypeBuilder<T>& t)

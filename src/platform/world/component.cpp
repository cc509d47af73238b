/*
 * Holds the process-wide table of component types by name and forwards a component's requests for
 * routines and delayed calls to its world. Names are first turned into message ids, and the type's
 * handlers decide whether a start by name or a delayed call is accepted. A lookup gives kNoMessage
 * for an unknown name, but requests to the world use it for no particular name, so the two must be
 * kept apart.
 */
#include "platform/world/component.h"

#include <map>

#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

namespace {
// Built on first use, so types can register even during static initialisation of other files;
// std::less<> allows lookup by string_view without a temporary string.
std::map<std::string, ComponentType*, std::less<>>& registry() {
    static std::map<std::string, ComponentType*, std::less<>> r;
    return r;
}
}  // namespace

// A second type with the same name replaces the first. The map keeps only the pointer, so the type
// must outlive its use here.
void add_to_registry(ComponentType& type) { registry()[type.name()] = &type; }

const ComponentType* find_component_type(std::string_view name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> registered_component_types() {
    std::vector<const ComponentType*> out;
    for (auto& [name, t] : registry()) out.push_back(t);
    return out;
}

const FieldInfo* ComponentType::field(std::string_view name) const {
    for (const auto& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

void ComponentType::set_handler(MessageId id, Handler h) {
    // The table is indexed by id: id 5 on an empty table makes 6 slots.
    if (handlers_.size() <= id) handlers_.resize(id + 1);
    handlers_[id] = h;
}

const char* to_string(FieldKind kind) {
    switch (kind) {
        case FieldKind::Bool: return "bool";
        case FieldKind::Int: return "int";
        case FieldKind::Enum: return "enum";
        case FieldKind::Float: return "float";
        case FieldKind::String: return "string";
        case FieldKind::Vec2: return "vec2";
        case FieldKind::Vec3: return "vec3";
        case FieldKind::Vec4: return "vec4";
        case FieldKind::Quat: return "rotation";
        case FieldKind::Color: return "color";
        case FieldKind::Object: return "object";
        case FieldKind::Component: return "component";
        case FieldKind::Asset: return "asset";
        case FieldKind::Record: return "record";
        case FieldKind::List: return "list";
    }
    return "?";
}

Component::~Component() = default;

World& Component::world() const { return object_->world(); }

void Component::set_enabled(bool enabled) {
    // A dead component or an unchanged flag sends no notice; otherwise the flag is set first, so
    // the world sees the new state.
    if (enabled_ == enabled || dead_) return;
    enabled_ = enabled;
    world().on_component_enabled_changed(*this);
}

bool Component::is_active_and_enabled() const { return !dead_ && enabled_ && object_->active_in_hierarchy(); }

RoutineId Component::start_routine(Routine routine, std::string_view name) {
    return world().start_routine(*this, std::move(routine), name.empty() ? kNoMessage : message_id(name));
}

bool Component::start_routine(std::string_view name, const Payload& payload) {
    const MessageId id = find_message_id(name);
    if (id == kNoMessage || !type().handler(id)) {
        world().log().error("'" + type().name() + "' on '" + object().path() + "' has no routine named '" +
                            std::string(name) + "'.");
        return false;
    }
    return world().deliver(*this, id, payload);
}

void Component::stop_routine(RoutineId id) { world().stop_routine(id); }

void Component::stop_routine(std::string_view name) {
    const MessageId id = find_message_id(name);
    // An unknown name must stop here: stop_all_routines passes kNoMessage to the same call, so it
    // would stop every routine of the component.
    if (id != kNoMessage) world().stop_routines(*this, id);
}

void Component::stop_all_routines() { world().stop_routines(*this, kNoMessage); }

void Component::invoke(std::string_view name, float seconds) {
    const MessageId id = find_message_id(name);
    const Handler* h = id == kNoMessage ? nullptr : type().handler(id);
    // A delayed call carries no payload, so a handler that expects one is refused.
    if (!h || h->kind != PayloadKind::None) {
        world().log().error("'" + type().name() + "' on '" + object().path() + "' has no operation '" +
                            std::string(name) + "' to call later.");
        return;
    }
    world().invoke(*this, id, seconds);
}

void Component::cancel_invoke(std::string_view name) {
    const MessageId id = name.empty() ? kNoMessage : find_message_id(name);
    // An empty name goes through as kNoMessage; an unknown one must not become the same request.
    if (!name.empty() && id == kNoMessage) return;
    world().cancel_invoke(*this, id);
}

bool Component::is_invoking(std::string_view name) const {
    const MessageId id = find_message_id(name);
    return id != kNoMessage && world().is_invoking(*this, id);
}

namespace detail {
void run_returned_routine(Component& self, Routine&& r, MessageId id) {
    self.world().start_routine(self, std::move(r), id);
}
}  // namespace detail

}  // namespace tg

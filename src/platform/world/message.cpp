#include "platform/world/message.h"

#include <deque>
#include <string>
#include <unordered_map>

#include "platform/world/component.h"
#include "platform/world/game_object.h"

namespace tg {

namespace {
// Message names of the whole process. Handler declarations intern their names during static
// initialisation; afterwards lookups by senders only read it.
struct MessageTable {
    std::unordered_map<std::string, MessageId> ids;
    std::deque<std::string> names{std::string()};  // id 0 is "no message"
};
MessageTable& table() {
    static MessageTable t;
    return t;
}
}  // namespace

MessageId message_id(std::string_view name) {
    auto& t = table();
    auto it = t.ids.find(std::string(name));
    if (it != t.ids.end()) return it->second;
    const MessageId id = MessageId(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

MessageId find_message_id(std::string_view name) {
    auto& t = table();
    auto it = t.ids.find(std::string(name));
    return it == t.ids.end() ? kNoMessage : it->second;
}

const std::string& message_name(MessageId id) {
    auto& t = table();
    return id < t.names.size() ? t.names[id] : t.names[0];
}

const char* to_string(PayloadKind kind) {
    switch (kind) {
        case PayloadKind::None: return "no payload";
        case PayloadKind::Int: return "an int";
        case PayloadKind::Float: return "a float";
        case PayloadKind::Bool: return "a bool";
        case PayloadKind::Object: return "an object reference";
        case PayloadKind::Component: return "a component reference";
    }
    return "?";
}

Payload::Payload(GameObject* o) : kind(PayloadKind::Object), i(0), ref(o, o) {}
Payload::Payload(const Ref<GameObject>& o) : Payload(o.get()) {}
Payload::Payload(Component* c) : kind(PayloadKind::Component), i(0), ref(c, c) {}

}  // namespace tg

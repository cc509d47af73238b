#include "platform/world/message.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "platform/world/component.h"
#include "platform/world/game_object.h"

namespace tg {

namespace {
// Looks names up by string_view without making a std::string of them.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Message names of the whole process. Handler declarations intern their names during static
// initialisation; afterwards lookups by senders only read it.
struct MessageTable {
    std::unordered_map<std::string, MessageId, NameHash, std::equal_to<>> ids;
    std::deque<std::string> names{std::string()};  // id 0 is "no message"
    std::vector<const MessageBase*> declared;
};
MessageTable& table() {
    static MessageTable t;
    return t;
}
}  // namespace

MessageId message_id(std::string_view name) {
    auto& t = table();
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    const MessageId id = MessageId(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

MessageId find_message_id(std::string_view name) {
    auto& t = table();
    // Senders by name send the same few names again and again, mostly from string literals: the names
    // last looked up are kept by their address, and a hit is confirmed against the interned name, so
    // that a buffer used again with other text in it is looked up afresh.
    struct Seen {
        const char* data = nullptr;
        const std::string* interned = nullptr;  // names never move: the table keeps them in a deque
        MessageId id = kNoMessage;
    };
    static thread_local Seen seen[16];
    Seen& s = seen[((reinterpret_cast<uintptr_t>(name.data()) >> 3) ^ name.size()) & 15u];
    if (s.data == name.data() && s.interned && s.interned->size() == name.size() &&
        std::memcmp(s.interned->data(), name.data(), name.size()) == 0)
        return s.id;
    auto it = t.ids.find(name);
    const MessageId id = it == t.ids.end() ? kNoMessage : it->second;
    s = Seen{name.data(), id == kNoMessage ? nullptr : &t.names[id], id};
    return id;
}

const std::vector<const MessageBase*>& declared_messages() { return table().declared; }

bool declare_message(const MessageBase& m) {
    auto& declared = table().declared;
    if (std::find(declared.begin(), declared.end(), &m) == declared.end()) declared.push_back(&m);
    return true;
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

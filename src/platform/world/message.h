#pragma once
// Named component messages: a name and at most one payload. Names are interned once into small ids so
// that delivery indexes each component type's handler table instead of comparing strings.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/world/ref.h"

namespace tg {

using MessageId = uint32_t;
constexpr MessageId kNoMessage = 0;

// Interns a name (exact, case-sensitive). Ids are stable for the life of the process.
MessageId message_id(std::string_view name);
// Looks a name up without interning it (and without allocating); kNoMessage when the name was never
// interned.
MessageId find_message_id(std::string_view name);
const std::string& message_name(MessageId id);

enum class PayloadKind : uint8_t { None, Int, Float, Bool, Object, Component };
const char* to_string(PayloadKind kind);

struct Payload {
    PayloadKind kind = PayloadKind::None;
    union {
        int i;
        float f;
        bool b;
    };
    UntypedRef ref;

    Payload() : i(0) {}
    Payload(int v) : kind(PayloadKind::Int), i(v) {}
    Payload(float v) : kind(PayloadKind::Float), f(v) {}
    Payload(bool v) : kind(PayloadKind::Bool), b(v) {}
    Payload(GameObject* o);
    Payload(const Ref<GameObject>& o);
    Payload(Component* c);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Component, T>>>
    Payload(const Ref<T>& c) : Payload(static_cast<Component*>(c.get())) {}
};

// Whether a delivery must find at least one handler; a miss is then reported in the log.
enum class Receiver : uint8_t { Optional, Required };

namespace detail {
// The payload kind a handler parameter or a message payload type stands for.
template <class A>
constexpr PayloadKind payload_kind_of() {
    if constexpr (std::is_same_v<A, int>)
        return PayloadKind::Int;
    else if constexpr (std::is_same_v<A, float>)
        return PayloadKind::Float;
    else if constexpr (std::is_same_v<A, bool>)
        return PayloadKind::Bool;
    else if constexpr (std::is_same_v<A, GameObject*> || std::is_same_v<A, Ref<GameObject>>)
        return PayloadKind::Object;
    else
        return PayloadKind::Component;
}
}  // namespace detail

// Whether some component type handles a declared message, or it is sent now for components that do
// not exist yet (a check over every declared message tells the two apart from a typo).
enum class Handled : uint8_t { Now, Later };

// A message declared once, with its name and payload type (void: none), shared by the handlers that
// register for it and the senders. Declare them as namespace-scope constants:
//   TG_MESSAGE(Set_Input_Type, int);
// The name is interned on first use, so a constant can be used from any static initialiser.
class MessageBase {
public:
    constexpr MessageBase(std::string_view name, PayloadKind kind, Handled handled)
        : name_(name), kind_(kind), handled_(handled) {}
    MessageBase(const MessageBase&) = delete;
    MessageBase& operator=(const MessageBase&) = delete;

    MessageId id() const {
        MessageId id = id_.load(std::memory_order_relaxed);
        if (id == kNoMessage) id_.store(id = message_id(name_), std::memory_order_relaxed);
        return id;
    }
    std::string_view name() const { return name_; }
    PayloadKind kind() const { return kind_; }
    Handled handled() const { return handled_; }

private:
    std::string_view name_;
    PayloadKind kind_;
    Handled handled_;
    mutable std::atomic<MessageId> id_{kNoMessage};
};

template <class P = void>
class Message : public MessageBase {
public:
    using PayloadType = P;
    constexpr explicit Message(std::string_view name, Handled handled = Handled::Now)
        : MessageBase(name, kind_of(), handled) {}

private:
    static constexpr PayloadKind kind_of() {
        if constexpr (std::is_void_v<P>)
            return PayloadKind::None;
        else
            return detail::payload_kind_of<P>();
    }
};

// Every message declared with TG_MESSAGE in the program, in no particular order.
const std::vector<const MessageBase*>& declared_messages();
bool declare_message(const MessageBase& m);

}  // namespace tg

// Declares a message constant `NAME` whose scene name is "NAME"; an optional last argument
// `tg::Handled::Later` marks a message sent for components still to come.
#define TG_MESSAGE(NAME, PAYLOAD, ...)                                                    \
    inline constinit const ::tg::Message<PAYLOAD> NAME{#NAME __VA_OPT__(, ) __VA_ARGS__}; \
    inline const bool tg_declared_##NAME = ::tg::declare_message(NAME)

#pragma once
// Named component messages: a name and at most one payload. Names are interned once into small ids so
// that delivery indexes each component type's handler table instead of comparing strings.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/world/ref.h"

namespace tg {

using MessageId = uint32_t;
constexpr MessageId kNoMessage = 0;

// Interns a name (exact, case-sensitive). Ids are stable for the life of the process.
MessageId message_id(std::string_view name);
// Looks a name up without interning it; kNoMessage when no handler of that name was ever declared.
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

}  // namespace tg

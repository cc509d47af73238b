/*
 * Checks script commands early and runs them when their frame or time comes. Each command's words
 * are first tested against the registered component types and messages, which settles its kind,
 * message, field and value before anything runs. Accepted commands wait in one pending list that
 * begin_frame goes through every frame. Objects are looked up only when a command runs, so they
 * need not exist when the script is added. The first command to fail while running leaves its text
 * in failure_ and stops all later ones.
 */
#include "platform/scene/script_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {

using nlohmann::json;

// The result of check() and the input of run(). Object names, and payloads that name objects, stay
// text because they are resolved against the scene at run time.
struct ScriptCommands::Checked {
    ScriptCommand source;
    std::string where;  // "<file>:<line>"
    enum class Kind { Send, Broadcast, Set, Call } kind = Kind::Send;
    std::string object;  // path or name of the target
    MessageId message = kNoMessage;
    PayloadKind payload_kind = PayloadKind::None;
    const ComponentType* payload_type = nullptr;  // component payloads: the receivers' parameter type
    std::string payload;                          // as written
    Payload value_payload;                        // numbers and flags, read when checked
    const ComponentType* type = nullptr;          // set, call
    std::string field;                            // set
    json value;                                   // set
};

namespace {

// Thrown by the checking helpers below and caught in add(), which puts the file and line in front
// of the text.
struct Bad {
    std::string text;
};

// The payload kind of a message: its declaration's, or else that of a handler some component type has.
bool message_kind(std::string_view name, PayloadKind& kind, const ComponentType*& ref_type) {
    bool found = false;
    for (const MessageBase* m : declared_messages())
        if (m->name() == name) {
            kind = m->kind();
            found = true;
        }
    const MessageId id = find_message_id(name);
    if (id == kNoMessage) return found;
    for (const ComponentType* t : registered_component_types())
        if (const Handler* h = t->handler(id)) {
            if (!found) kind = h->kind;
            found = true;
            // The first handler with a component parameter gives the type, even when the message
            // is declared, because run() needs it to pick the component from the payload object.
            if (h->kind == PayloadKind::Component && h->ref_type && !ref_type) ref_type = h->ref_type;
        }
    return found;
}

// `at` is the index of the payload word. With at = 3, "send Door Open" has three words and so no
// payload, while a fourth word is the payload and a fifth is refused. Object and component
// payloads are kept as text here.
void check_payload(ScriptCommands::Checked& c, const std::string& message, const std::vector<std::string>& w,
                   size_t at) {
    using K = PayloadKind;
    if (c.payload_kind == K::None) {
        if (w.size() > at) throw Bad{"message '" + message + "' takes no payload, got '" + w[at] + "'"};
        return;
    }
    if (w.size() <= at) throw Bad{"message '" + message + "' takes " + to_string(c.payload_kind)};
    if (w.size() > at + 1) throw Bad{"one payload expected after '" + message + "', got more"};
    const std::string& p = w[at];
    c.payload = p;
    bool ok = true;
    if (c.payload_kind == K::Int) {
        int v = 0;
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
        // The number must fill the whole word: "12.5" stops at the dot and is refused as an
        // integer, and a value out of range sets ec.
        ok = ec == std::errc() && end == p.data() + p.size();
        c.value_payload = Payload(v);
    } else if (c.payload_kind == K::Float) {
        float v = 0;
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
        // from_chars also reads "inf" and "nan", so the finite test is needed to refuse them.
        ok = ec == std::errc() && end == p.data() + p.size() && std::isfinite(v);
        c.value_payload = Payload(v);
    } else if (c.payload_kind == K::Bool) {
        ok = p == "true" || p == "false";
        c.value_payload = Payload(p == "true");
    }
    if (!ok) throw Bad{"message '" + message + "' takes " + to_string(c.payload_kind) + ", got '" + p + "'"};
}

// A field value nests records and lists a few levels at most; the parser recurses once a level.
constexpr int kMaxValueNesting = 32;
// Returns the deepest bracket level: "[[1],[2]]" goes 1, 2, 1, 2, 1, 0 and gives 2. The caller
// accepts up to 32 levels.
int nesting(std::string_view text) {
    int depth = 0, deepest = 0;
    for (char ch : text) {
        depth += (ch == '[' || ch == '{') - (ch == ']' || ch == '}');
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

// "Type.Name" into the registered type and the name.
const ComponentType& split_member(const std::string& word, std::string& member, const char* what) {
    // Splits at the first dot, so "A.b.c" gives type "A" and member "b.c"; ".b" and "A." are
    // refused. The result is a reference into the registered types, since callers keep its
    // address.
    const size_t dot = word.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == word.size())
        throw Bad{std::string("expected <component type>.<") + what + ">, got '" + word + "'"};
    const std::string type_name = word.substr(0, dot);
    member = word.substr(dot + 1);
    const ComponentType* t = find_component_type(type_name);
    if (!t) throw Bad{"unknown component type '" + type_name + "'"};
    return *t;
}

// Needs at least one word in the command. Throws Bad at the first problem, so a returned command
// is complete for its kind.
ScriptCommands::Checked check(const ScriptCommand& s) {
    using Kind = ScriptCommands::Checked::Kind;
    ScriptCommands::Checked c;
    c.source = s;
    const auto& w = s.words;
    const std::string& cmd = w.at(0);
    if (cmd == "send" || cmd == "broadcast") {
        if (w.size() < 3) throw Bad{"expected '" + cmd + " <object> <message> [<payload>]'"};
        c.kind = cmd == "send" ? Kind::Send : Kind::Broadcast;
        c.object = w[1];
        if (!message_kind(w[2], c.payload_kind, c.payload_type)) throw Bad{"unknown message '" + w[2] + "'"};
        c.message = message_id(w[2]);
        check_payload(c, w[2], w, 3);
    } else if (cmd == "set") {
        if (w.size() < 4) throw Bad{"expected 'set <object> <component type>.<field> <value>'"};
        c.kind = Kind::Set;
        c.object = w[1];
        c.type = &split_member(w[2], c.field, "field");
        // "enabled" is let through without a declaration because set_field_from_json accepts it
        // for any component. The state lookup only picks a clearer message.
        if (c.field != "enabled" && !c.type->field(c.field)) {
            if (c.type->state(c.field)) throw Bad{"'" + w[2] + "' is state, which only the component itself sets"};
            throw Bad{"unknown field '" + w[2] + "'"};
        }
        std::string text;
        // The words are joined again with single spaces, so "[1," and "2]" become "[1, 2]", and
        // the words Big and Door become the string "Big Door".
        for (size_t i = 3; i < w.size(); ++i) text += (i > 3 ? " " : "") + w[i];
        // JSON as in a scene file; anything else is taken as a string, so names need no quotes.
        if (nesting(text) > kMaxValueNesting) throw Bad{"the value nests deeper than any field"};
        c.value = json::parse(text, nullptr, false);
        if (c.value.is_discarded()) c.value = text;
    } else if (cmd == "call") {
        if (w.size() != 3) throw Bad{"expected 'call <object> <component type>.<operation>'"};
        c.kind = Kind::Call;
        c.object = w[1];
        std::string op;
        c.type = &split_member(w[2], op, "operation");
        const MessageId id = find_message_id(op);
        const Handler* h = id == kNoMessage ? nullptr : c.type->handler(id);
        if (!h) throw Bad{"unknown operation '" + w[2] + "'"};
        // A call carries no payload, so only handlers without one qualify; run() relies on this
        // when it delivers an empty payload.
        if (h->kind != PayloadKind::None)
            throw Bad{"'" + w[2] + "' takes " + to_string(h->kind) + "; send it as a message"};
        c.message = id;
    } else {
        throw Bad{"unknown command '" + cmd + "'"};
    }
    return c;
}

}  // namespace

// All or nothing: commands gather in a local list and join the pending ones only when every one
// has passed. On failure `error` describes the first bad command and the pending list is
// unchanged.
bool ScriptCommands::add(const std::string& file, const std::vector<ScriptCommand>& commands, std::string& error) {
    std::vector<std::shared_ptr<Checked>> checked;
    for (const ScriptCommand& s : commands) {
        try {
            auto c = std::make_shared<Checked>(check(s));
            c->where = file + ":" + std::to_string(s.line);
            checked.push_back(std::move(c));
        } catch (const Bad& b) {
            error = file + ":" + std::to_string(s.line) + ": " + b.text;
            return false;
        }
    }
    pending_.insert(pending_.end(), checked.begin(), checked.end());
    return true;
}

// Both clocks move before the due test, so a command sees the current frame's count and time. They
// go on counting after a failure.
void ScriptCommands::begin_frame(float unscaled_dt) {
    frame_ += 1;
    seconds_ += double(unscaled_dt);
    if (failed()) return;
    // Commands of one frame run in file order; a failed one stops the rest.
    std::vector<std::shared_ptr<Checked>> keep;
    for (auto& c : pending_) {
        const ScriptCommand& s = c->source;
        // Due means reached or already past, so a command added late runs at the next call. The
        // small slack covers float steps that add up just short: one step of 0.7f is about
        // 0.69999999 as a double, which would otherwise miss a command set for 0.7.
        const bool due = s.by_frame ? s.frame <= frame_ : s.time <= seconds_ + 1e-6;
        if (!due || failed()) {
            // Once a command fails, the ones after it are kept without being run; the failed one
            // itself is dropped.
            keep.push_back(std::move(c));
            continue;
        }
        run(*c);
    }
    pending_ = std::move(keep);
}

void ScriptCommands::run(const Checked& c) {
    // Returns nothing, so "return fail(...)" both records the text and leaves run().
    auto fail = [&](const std::string& what) { failure_ = c.where + ": " + what; };
    GameObject* target = world_.find(c.object);
    if (!target) return fail("no object '" + c.object + "' in the scene");
    using Kind = Checked::Kind;
    switch (c.kind) {
        case Kind::Send:
        case Kind::Broadcast: {
            Payload p;
            switch (c.payload_kind) {
                case PayloadKind::None: break;
                case PayloadKind::Int:
                case PayloadKind::Float:
                case PayloadKind::Bool: p = c.value_payload; break;
                case PayloadKind::Object:
                case PayloadKind::Component: {
                    // The word null stands for an empty reference and is never looked up as an
                    // object name.
                    GameObject* o = c.payload == "null" ? nullptr : world_.find(c.payload);
                    if (!o && c.payload != "null") return fail("no object '" + c.payload + "' for the payload");
                    if (c.payload_kind == PayloadKind::Object) {
                        p = Payload(o);
                    } else {
                        // A named object must have the component the handler takes; without a
                        // known type this is refused as well. Only the word null gives a null
                        // component.
                        Component* comp = o && c.payload_type ? o->get(*c.payload_type) : nullptr;
                        if (o && !comp)
                            return fail("'" + c.payload + "' has no " +
                                        (c.payload_type ? c.payload_type->name() : std::string("such component")) +
                                        " for the payload");
                        p = Payload(comp);
                    }
                    break;
                }
            }
            // Remembers the log's length, so that when nobody handled the message, an error logged
            // during delivery tells a refusal by the receivers from a lack of handlers.
            const size_t errors_before = world_.log().lines().size();
            const int handled =
                c.kind == Kind::Send ? world_.send(*target, c.message, p) : world_.broadcast(*target, c.message, p);
            if (handled == 0) {
                bool mismatch = false;
                for (size_t i = errors_before; i < world_.log().lines().size(); ++i)
                    mismatch |= world_.log().lines()[i].level == LogLevel::Error;
                return fail(std::string(mismatch ? "message '" : "no component ") +
                            (mismatch ? message_name(c.message) + "' was refused by every receiver"
                                      : (c.kind == Kind::Send ? "on '" : "under '") + target->path() + "' handles '" +
                                            message_name(c.message) + "'"));
            }
            break;
        }
        case Kind::Set: {
            Component* comp = target->get(*c.type);
            if (!comp) return fail("'" + target->path() + "' has no " + c.type->name());
            // Passing the command's place as the label makes the problems name the script line.
            // Only the first one goes into the failure text.
            auto errors = set_field_from_json(*comp, c.field, c.value, c.where);
            if (!errors.empty()) return fail(errors.front().field + ": " + errors.front().message);
            break;
        }
        case Kind::Call: {
            Component* comp = target->get(*c.type);
            if (!comp) return fail("'" + target->path() + "' has no " + c.type->name());
            // Delivers to this one component, so others on the object that handle the same message
            // are not called.
            world_.deliver(*comp, c.message, Payload());
            break;
        }
    }
}

}  // namespace tg

/*
 * Turns a world's objects into JSON text and into a 64-bit number. Both text functions share
 * state_json, which walks down from each root with dump_tree, builds an object's entry in
 * dump_one, and leaves only the indentation to the caller. state_hash goes its own way: it feeds
 * raw transform and name bytes to Hasher, hands the running value to the subsystems and ends with
 * the random source. Both results depend on the order of roots and children, so equal scenes built
 * in another order can differ.
 */
#include "platform/scene/state_dump.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/scene/json_values.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {

using nlohmann::json;

namespace {
json vec(Vec3 v) {
    // JSON has no numbers for infinity or NaN, so these components become strings and the array
    // keeps its three places.
    json a = json::array();
    for (float f : {v.x, v.y, v.z}) {
        if (!std::isfinite(f)) {
            a.push_back(std::isnan(f) ? "nan" : (f > 0 ? "inf" : "-inf"));
            continue;
        }
        char buf[32];
        // The shortest text that reads back as the same float is parsed as a double, so 0.1f is
        // dumped as 0.1; widening it directly would give 0.10000000149011612. to_chars writes no
        // terminator, and strtod needs one.
        auto r = std::to_chars(buf, buf + sizeof buf, f);
        *r.ptr = '\0';
        a.push_back(std::strtod(buf, nullptr));
    }
    return a;
}

std::string path_of(const GameObject& o) {
    std::vector<const GameObject*> chain;
    for (const GameObject* g = &o; g; g = g->parent()) chain.push_back(g);
    std::string s;
    // The chain runs from the object up to its root, so it is read backwards: for B under A it
    // holds B, A and gives "A/B". Siblings with the same name get the same path.
    for (size_t i = chain.size(); i-- > 0;) s += chain[i]->name() + (i ? "/" : "");
    return s;
}

json dump_one(const GameObject& o, const Assets* assets) {
    json j;
    j["path"] = path_of(o);
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["layer"] = o.layer();
    j["active"] = o.active_self();
    j["position"] = vec(o.position());
    j["local_position"] = vec(o.local_position());
    j["rotation"] = vec(o.euler_angles());
    j["local_rotation"] = vec(o.local_euler_angles());
    j["scale"] = vec(o.local_scale());
    json comps = json::array();
    for (Component* c : o.components()) {
        json cj;
        cj["type"] = c->type().name();
        cj["enabled"] = c->enabled();
        json fields = json::object();
        const void* self = c->type().self(*c);
        for (const FieldInfo& f : c->type().fields()) fields[f.name] = field_to_json(f, f.address(self), assets);
        cj["fields"] = std::move(fields);
        json state = json::object(), own = json::object();
        // Each value is converted inside the callback, so no pointer to it is kept. Private and
        // other state go to separate objects, which are left out when empty, while "fields" is
        // written even when empty.
        for (const StateInfo& st : c->type().state())
            c->type().read_state(*c, st, [&](const FieldInfo& f, const void* v) {
                (st.is_private ? own : state)[f.name] = field_to_json(f, v, assets);
            });
        if (!state.empty()) cj["state"] = std::move(state);
        if (!own.empty()) cj["private_state"] = std::move(own);
        comps.push_back(std::move(cj));
    }
    j["components"] = std::move(comps);
    return j;
}

// Depth first in child order, without recursion: a tree made by code may be deeper than any file.
void dump_tree(const GameObject& top, const Assets* assets, json& out) {
    std::vector<const GameObject*> todo{&top};
    while (!todo.empty()) {
        const GameObject* o = todo.back();
        todo.pop_back();
        out.push_back(dump_one(*o, assets));
        const auto ch = o->children();
        // The last entry is popped first, so children are pushed in reverse: for A and B, A is
        // taken next and its whole subtree comes out before B.
        for (size_t i = ch.size(); i-- > 0;) todo.push_back(ch[i]);
    }
}

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the bits, not the value: 0.0 and -0.0 compare equal but hash differently.
    void f(float v) { bytes(&v, sizeof v); }
};
}  // namespace

namespace {
json state_json(World& world) {
    const Assets* assets = world.find_subsystem<Assets>();
    json objects = json::array();
    for (GameObject* r : world.roots()) dump_tree(*r, assets, objects);
    json out;
    out["scene"] = world.active_scene_name();
    out["frame"] = world.time().frame_count();
    out["time"] = world.time().now();
    out["objects"] = std::move(objects);
    return out;
}
}  // namespace

// Names made by code or taken from file names may hold bytes that are not UTF-8.
std::string dump_state(World& world) {
    return state_json(world).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string dump_state_line(World& world) {
    // An indent of -1 puts everything on one line, and newlines inside strings are escaped, so the
    // only real line break is the one added here.
    return state_json(world).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

uint64_t state_hash(World& world) {
    Hasher hs;
    for (GameObject* r : world.roots())
        r->visit_subtree(true, [&](const GameObject& o) {
            const Vec3 p = o.local_position();
            const Quat q = o.local_rotation();
            for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) hs.f(v);
            hs.bytes(o.name().data(), o.name().size());
            return true;
        });
    // The running hash goes through the subsystems by way of `sub` and must be copied back before
    // the random state is added, or their part would be lost.
    uint64_t sub = hs.h;
    world.for_each_subsystem([&](Subsystem& s) { s.hash_state(sub); });
    hs.h = sub;
    const uint64_t r = world.random().state_hash();
    hs.bytes(&r, sizeof r);
    return hs.h;
}

}  // namespace tg

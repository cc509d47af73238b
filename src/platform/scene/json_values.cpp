/*
 * Converts reflected fields to JSON and repairs text that isn't valid UTF-8. field_to_json picks a
 * conversion by the field's kind and calls itself for records and lists, so nested data needs no
 * extra code; numbers pass through one helper that keeps floats short and finite. valid_utf8 works
 * on its own.
 */
#include "platform/scene/json_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/scene/scene_loader.h"
#include "platform/world/component.h"
#include "platform/world/game_object.h"

namespace tg {

using nlohmann::json;

namespace {
json number(float v) {
    // JSON has no NaN or infinity and nlohmann would dump them as null, so they are written as
    // strings to stay distinguishable.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // The shortest decimal that reads back as the same float: 0.3f dumps as 0.3, not 0.30000001192.
    char buf[32];
    // to_chars writes no terminator, but strtod needs one; the shortest form of a float leaves
    // ample room for it in 32 bytes.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}
json floats(std::initializer_list<float> v) {
    json a = json::array();
    for (float f : v) a.push_back(number(f));
    return a;
}
}  // namespace

// The casts are unchecked: addr must point to a live value of exactly the type that f.kind states.
json field_to_json(const FieldInfo& f, const void* addr, const Assets* assets) {
    switch (f.kind) {
        case FieldKind::Bool: return *static_cast<const bool*>(addr);
        case FieldKind::Int: return *static_cast<const int*>(addr);
        case FieldKind::Enum: return f.get_enum(addr);
        case FieldKind::Float: return number(*static_cast<const float*>(addr));
        case FieldKind::String: return *static_cast<const std::string*>(addr);
        case FieldKind::Vec2: {
            auto v = *static_cast<const Vec2*>(addr);
            return floats({v.x, v.y});
        }
        case FieldKind::Vec3: {
            auto v = *static_cast<const Vec3*>(addr);
            return floats({v.x, v.y, v.z});
        }
        case FieldKind::Vec4: {
            auto v = *static_cast<const Vec4*>(addr);
            return floats({v.x, v.y, v.z, v.w});
        }
        case FieldKind::Quat: {
            // Rotations are written as three Euler angles, not as the four quaternion components.
            auto e = to_euler(*static_cast<const Quat*>(addr));
            return floats({e.x, e.y, e.z});
        }
        case FieldKind::Color: {
            auto c = *static_cast<const Color*>(addr);
            return floats({c.r, c.g, c.b, c.a});
        }
        case FieldKind::Object: {
            GameObject* o = static_cast<const Ref<GameObject>*>(addr)->get();
            return o ? json(o->path()) : json(nullptr);
        }
        case FieldKind::Component: {
            Component* c = f.get_component(addr);
            if (!c) return nullptr;
            // nlohmann reads a braced list of pairs that each start with a string as an object, so
            // this gives two keys, not an array.
            return json{{"object", c->object().path()}, {"type", c->type().name()}};
        }
        case FieldKind::Asset: {
            auto a = f.asset_ops.get(addr);
            if (!a) return nullptr;
            // Without Assets, or when no reference is found, a note stands in for it: kind
            // "texture" gives "(texture made by code)", which isn't a loadable path.
            const std::string ref = assets ? assets->asset_ref(a.get()) : std::string();
            return ref.empty() ? json("(" + f.asset->kind + " made by code)") : json(ref);
        }
        case FieldKind::Record: {
            json o = json::object();
            for (const auto& sub : f.record->fields) o[sub.name] = field_to_json(sub, sub.address(addr), assets);
            return o;
        }
        case FieldKind::List: {
            json a = json::array();
            const size_t n = f.list.size(addr);
            // The list's accessor takes a non-const address, hence the cast; the elements are only
            // read here.
            for (size_t i = 0; i < n; ++i)
                a.push_back(field_to_json(*f.element, f.list.at(const_cast<void*>(addr), i), assets));
            return a;
        }
    }
    return nullptr;
}

std::string valid_utf8(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        const auto b = static_cast<unsigned char>(t[i]);
        // The lead byte's high bits give the sequence length; a stray continuation byte or 0xF8
        // and above gives 0, which is invalid.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        // The length test must come first, as it keeps the loop below from reading past the end of
        // a truncated sequence.
        bool ok = n > 0 && i + n <= t.size();
        // Keeps the lead byte's payload bits; each continuation byte adds six. C3 A9 gives 3, then
        // (3 << 6) | 0x29 = 0xE9.
        uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1fu) : n == 3 ? (b & 0x0fu) : (b & 0x07u);
        for (size_t k = 1; ok && k < n; ++k) {
            const auto c = static_cast<unsigned char>(t[i + k]);
            ok = (c >> 6) == 0x2;
            cp = (cp << 6) | (c & 0x3fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid too.
        if (ok && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10ffff ||
                   (cp >= 0xd800 && cp <= 0xdfff)))
            ok = false;
        if (ok) {
            out.append(t.substr(i, n));
            i += n;
        } else {
            // Writes U+FFFD and skips a single byte, so a valid character right after a bad one
            // survives: C3 41 becomes U+FFFD and "A".
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

}  // namespace tg

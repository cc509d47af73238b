#pragma once
// Field tables: each component type lists its public settings once, by name. Scene files fill them,
// copies clone them and the state dump reads them, so the three can never disagree.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/quat.h"
#include "platform/math/vec.h"
#include "platform/world/ref.h"

namespace tg {

class ComponentType;
struct RecordType;

enum class FieldKind : uint8_t {
    Bool,
    Int,
    Enum,
    Float,
    String,
    Vec2,
    Vec3,
    Vec4,
    Quat,
    Color,
    Object,     // Ref<GameObject>
    Component,  // Ref<SomeComponent>
    Asset,      // std::shared_ptr<SomeAsset>
    Record,     // a plain struct with its own field table
    List,       // std::vector of any of the above
};
const char* to_string(FieldKind kind);

// Kinds of loadable assets (meshes, materials, clips, templates...). Modules that own an asset type
// describe it once; the scene loader finds the loader for a kind by name.
class World;
struct AssetType {
    std::string kind;  // "mesh", "material", "audio", ...
    // Makes the asset named by `ref` (a content path, or "builtin:..." for generated ones); null and
    // `error` set when it cannot. Set once by the module that owns the asset type.
    std::shared_ptr<void> (*load)(World& world, std::string_view ref, std::string& error) = nullptr;
};

struct FieldInfo;

struct ListOps {
    size_t (*size)(const void* list);
    void (*resize)(void* list, size_t n);
    void* (*at)(void* list, size_t i);
};

struct AssetOps {
    std::shared_ptr<void> (*get)(const void* field);
    void (*set)(void* field, std::shared_ptr<void> value);
};

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    // Byte offset of the member inside its owner (component or record): member pointers are turned
    // into offsets once, at registration, so generic code needs no templates per field.
    size_t offset = 0;
    const ComponentType* ref_type = nullptr;  // Component: the referenced type
    const RecordType* record = nullptr;       // Record
    const AssetType* asset = nullptr;         // Asset
    AssetOps asset_ops{};                     // Asset
    int (*get_enum)(const void*) = nullptr;   // Enum
    void (*set_enum)(void*, int) = nullptr;   // Enum
    // Component: read the target, and set it (false when `c` is not of the referenced type).
    Component* (*get_component)(const void*) = nullptr;
    bool (*set_component)(void*, Component*) = nullptr;
    ListOps list{};                      // List
    std::shared_ptr<FieldInfo> element;  // List: the element's description (offset 0)

    void* address(void* owner) const { return static_cast<char*>(owner) + offset; }
    const void* address(const void* owner) const { return static_cast<const char*>(owner) + offset; }
};

struct RecordType {
    std::string name;
    std::vector<FieldInfo> fields;
    std::shared_ptr<void> (*make_default)() = nullptr;  // a default-constructed value, to read defaults
};

template <class S>
class Fields;

namespace detail {
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {
    using element = T;
};
template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {
    using target = T;
};
template <class T>
struct is_shared : std::false_type {};
template <class T>
struct is_shared<std::shared_ptr<T>> : std::true_type {
    using element = T;
};
template <class S, class = void>
struct has_describe : std::false_type {};
template <class S>
struct has_describe<S, std::void_t<decltype(S::describe(std::declval<Fields<S>&>()))>> : std::true_type {};

template <class T>
const ComponentType& component_type_of();
template <class S>
const RecordType& record_type_of();

// Fills the kind-specific parts of a field description for a member of type V.
template <class V>
void describe_value(FieldInfo& f) {
    if constexpr (std::is_same_v<V, bool>)
        f.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<V, int>)
        f.kind = FieldKind::Int;
    else if constexpr (std::is_enum_v<V>) {
        f.kind = FieldKind::Enum;
        f.get_enum = [](const void* p) { return int(*static_cast<const V*>(p)); };
        f.set_enum = [](void* p, int v) { *static_cast<V*>(p) = V(v); };
    } else if constexpr (std::is_same_v<V, float>)
        f.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<V, std::string>)
        f.kind = FieldKind::String;
    else if constexpr (std::is_same_v<V, Vec2>)
        f.kind = FieldKind::Vec2;
    else if constexpr (std::is_same_v<V, Vec3>)
        f.kind = FieldKind::Vec3;
    else if constexpr (std::is_same_v<V, Vec4>)
        f.kind = FieldKind::Vec4;
    else if constexpr (std::is_same_v<V, Quat>)
        f.kind = FieldKind::Quat;
    else if constexpr (std::is_same_v<V, Color>)
        f.kind = FieldKind::Color;
    else if constexpr (is_ref<V>::value) {
        using Target = typename is_ref<V>::target;
        if constexpr (std::is_same_v<Target, GameObject>)
            f.kind = FieldKind::Object;
        else {
            f.kind = FieldKind::Component;
            f.ref_type = &component_type_of<Target>();
            f.get_component = [](const void* p) -> Component* { return static_cast<const V*>(p)->get(); };
            f.set_component = [](void* p, Component* c) {
                auto* t = dynamic_cast<Target*>(c);
                if (c && !t) return false;
                static_cast<V*>(p)->reset(t);
                return true;
            };
        }
    } else if constexpr (is_shared<V>::value) {
        using A = typename is_shared<V>::element;
        f.kind = FieldKind::Asset;
        f.asset = &A::asset_type();
        f.asset_ops.get = [](const void* p) { return std::static_pointer_cast<void>(*static_cast<const V*>(p)); };
        f.asset_ops.set = [](void* p, std::shared_ptr<void> v) {
            *static_cast<V*>(p) = std::static_pointer_cast<A>(v);
        };
    } else if constexpr (is_vector<V>::value) {
        using E = typename is_vector<V>::element;
        f.kind = FieldKind::List;
        f.list.size = [](const void* p) { return static_cast<const V*>(p)->size(); };
        f.list.resize = [](void* p, size_t n) { static_cast<V*>(p)->resize(n); };
        f.list.at = [](void* p, size_t i) -> void* { return &(*static_cast<V*>(p))[i]; };
        f.element = std::make_shared<FieldInfo>();
        f.element->name = f.name;
        describe_value<E>(*f.element);
    } else if constexpr (has_describe<V>::value) {
        f.kind = FieldKind::Record;
        f.record = &record_type_of<V>();
    } else {
        static_assert(sizeof(V) == 0, "this member type cannot be a declared field");
    }
}

template <class Owner>
char* offset_probe() {
    alignas(Owner) static char probe[sizeof(Owner)];
    return probe;
}
// The member's byte offset, measured on raw storage that is never read: components are not
// standard-layout, so offsetof does not apply, but single-inheritance classes place members alike.
template <class Owner, class V>
size_t member_offset(V Owner::*member) {
    char* probe = offset_probe<Owner>();
    auto* owner = reinterpret_cast<Owner*>(probe);
    return size_t(reinterpret_cast<char*>(&(owner->*member)) - probe);
}
}  // namespace detail

// The builder a record's describe() receives.
template <class S>
class Fields {
public:
    explicit Fields(std::vector<FieldInfo>& out) : out_(out) {}
    template <class V>
    Fields& field(std::string name, V S::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.offset = detail::member_offset(member);
        detail::describe_value<V>(f);
        out_.push_back(std::move(f));
        return *this;
    }

private:
    std::vector<FieldInfo>& out_;
};

namespace detail {
template <class S>
const RecordType& record_type_of() {
    static const RecordType type = [] {
        RecordType t;
        Fields<S> b(t.fields);
        S::describe(b);
        t.make_default = [] { return std::static_pointer_cast<void>(std::make_shared<S>()); };
        return t;
    }();
    return type;
}
}  // namespace detail

}  // namespace tg

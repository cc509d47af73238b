/*
 * Keeps texture properties in a small list searched by name. Setters go through slot(), which adds
 * a missing entry; getters go through find() and fall back to defaults, so reading never adds one.
 */
#include "platform/render/material.h"

namespace tg {

const AssetType& Material::asset_type() {
    static const AssetType type{"material"};
    return type;
}

const Material::Slot* Material::find(std::string_view property) const {
    for (const Slot& s : slots_)
        if (s.name == property) return &s;
    return nullptr;
}

Material::Slot& Material::slot(std::string_view property) {
    for (Slot& s : slots_)
        if (s.name == property) return s;
    // These defaults must match the getters' fallbacks. Growing the vector invalidates references
    // and pointers to slots returned earlier.
    slots_.push_back(Slot{std::string(property), nullptr, {0, 0}, {1, 1}});
    return slots_.back();
}

void Material::set_texture(std::string_view property, TexturePtr t) { slot(property).texture = std::move(t); }

TexturePtr Material::texture(std::string_view property) const {
    const Slot* s = find(property);
    return s ? s->texture : nullptr;
}

void Material::set_texture_offset(std::string_view property, Vec2 offset) {
    // Tested before slot() runs, so a rejected offset creates no entry either.
    if (is_finite(offset)) slot(property).offset = offset;
}

Vec2 Material::texture_offset(std::string_view property) const {
    const Slot* s = find(property);
    return s ? s->offset : Vec2{0, 0};
}

void Material::set_texture_scale(std::string_view property, Vec2 scale) {
    if (is_finite(scale)) slot(property).scale = scale;
}

Vec2 Material::texture_scale(std::string_view property) const {
    const Slot* s = find(property);
    return s ? s->scale : Vec2{1, 1};
}

}  // namespace tg

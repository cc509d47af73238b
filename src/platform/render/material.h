#pragma once
// Surface appearance shared by renderers. A material is an asset: several renderers may share one,
// and a renderer asked for its own material gets a private copy (see MeshRenderer::material()).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vec.h"
#include "platform/render/texture.h"
#include "platform/world/fields.h"

namespace tg {

enum class BlendMode { Opaque, Transparent, Additive };
enum class Shading { Lit, Unlit };

class Material {
public:
    // The texture property that the shaders sample as the surface colour.
    static constexpr std::string_view kMainTexture = "_MainTex";

    Material() = default;
    explicit Material(Color c) : color(c) {}
    static const AssetType& asset_type();

    std::string name = "Material";
    Color color = Color::white();
    BlendMode blend = BlendMode::Opaque;
    Shading shading = Shading::Lit;
    // Drawn as natural ground: the main texture is laid in world metres (one repeat every
    // ground_tile metres, whatever the mesh's texture coordinates), the colour is grass on the
    // level, turning to dirt and then rock as the slope steepens, and a large-scale variation over
    // tens of metres hides the texture's repeats at driving distance.
    bool ground = false;
    float ground_tile = 4;

    // Texture properties by name. Unknown names read as no texture, offset (0, 0) and scale (1, 1).
    void set_texture(std::string_view property, TexturePtr texture);
    TexturePtr texture(std::string_view property = kMainTexture) const;
    // Non-finite values are ignored so that one bad frame cannot poison every later one.
    void set_texture_offset(std::string_view property, Vec2 offset);
    Vec2 texture_offset(std::string_view property = kMainTexture) const;
    void set_texture_scale(std::string_view property, Vec2 scale);
    Vec2 texture_scale(std::string_view property = kMainTexture) const;

    TexturePtr main_texture() const { return texture(kMainTexture); }
    void set_main_texture(TexturePtr t) { set_texture(kMainTexture, std::move(t)); }

private:
    struct Slot {
        std::string name;
        TexturePtr texture;
        Vec2 offset{0, 0};
        Vec2 scale{1, 1};
    };
    const Slot* find(std::string_view property) const;
    Slot& slot(std::string_view property);
    std::vector<Slot> slots_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace tg

#pragma once
// A generated ground texture: grey detail (grains, clods, tufts) around full brightness, seamless at
// its edges, to be tinted by a ground material (Material::ground).
#include <cstdint>

#include "platform/render/texture.h"

namespace tg {

// size x size pixels (clamped to 16..1024), the same for the same seed.
TexturePtr make_ground_texture(int size = 256, uint32_t seed = 1);

}  // namespace tg

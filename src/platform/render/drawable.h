#pragma once
// What every renderer component shares: an enable flag (the component's own), materials, world
// bounds, and whether any camera saw it in the last visibility pass. The render subsystem sends
// on_became_visible / on_became_invisible to every component of the object when that changes.
#include <vector>

#include "platform/math/bounds.h"
#include "platform/render/material.h"
#include "platform/world/component.h"

namespace tg {

class Drawable : public Component {
public:
    std::vector<MaterialPtr> materials;

    // World-space box around what this renderer draws.
    virtual Bounds bounds() const = 0;
    // True while at least one enabled camera's view volume holds the bounds, as the cameras stood at the
    // last visibility pass (which runs after the late update of every frame). Renderers whose objects
    // listen for becoming visible are tested in every pass; the others only when asked.
    bool is_visible() const;

    // This renderer's own copy of its first material, made on the first call and kept from then on,
    // so that changing it (a scrolling belt's texture offset) touches no other renderer.
    MaterialPtr material();
    // The first material as assigned, possibly shared with other renderers; changes show on all.
    MaterialPtr shared_material() const { return materials.empty() ? nullptr : materials.front(); }
    void set_shared_material(MaterialPtr m);

    void on_enable() override;

private:
    friend class Renderer;
    bool visible_ = false;
    bool registered_ = false;
    bool listens_ = false;  // a component of its object overrides on_became_visible or on_became_invisible
    const Material* own_material_ = nullptr;  // the copy material() made, while it is still assigned
};

}  // namespace tg

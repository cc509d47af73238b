#pragma once
// The user-interface subsystem of a world: lays out and draws the canvases over the scene, routes
// pointer clicks to buttons, and hosts the immediate-mode layer (platform/ui/imm.h). Drawing needs a
// renderer with a GL context, but layout and clicks work headless.
#include <memory>
#include <vector>

#include "platform/math/vec.h"
#include "platform/world/ref.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;
class Canvas;
class Graphic;
class Button;

class UiSystem : public Subsystem {
public:
    explicit UiSystem(World& world);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The pointer in screen pixels from the lower left, and whether the primary button is held. A
    // press and release over the same button clicks it, unless an immediate-mode window is in the
    // way. The runner calls this each frame from the window's mouse (or an input script).
    void set_pointer(Vec2 position, bool pressed);
    // Clicks the topmost interactable button under the point at once; returns it, or nullptr.
    Button* handle_click(Vec2 position);
    // The topmost click-catching widget under the point, or nullptr.
    Graphic* raycast(Vec2 position) const;
    // Every drawn widget in drawing order (back to front).
    std::vector<Graphic*> graphics() const;

    void begin_frame(float unscaled_dt) override;
    void add(Canvas& c);

    // The immediate-mode and drawing state (platform/ui/imm.h and the overlay), internal to the module.
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    World& world_;
    std::vector<Ref<Canvas>> canvases_;
    std::shared_ptr<Impl> impl_;  // shared with the renderer as its overlay source (weakly)
    std::vector<Canvas*> canvases_in_order() const;
};

}  // namespace tg

#pragma once
// The OpenGL drawing code, separate from how its context was made (window or offscreen). Internal to
// the render module: only the Renderer subsystem uses it.
#include <memory>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/render/overlay.h"
#include "platform/render/renderer.h"

namespace tg {

class Camera;
class Drawable;
class Light;
class RenderSettings;

struct FrameInput {
    int width = 0;
    int height = 0;
    std::vector<Camera*> cameras;  // drawing order
    std::vector<Drawable*> drawables;
    std::vector<Light*> lights;
    Color ambient;
    std::vector<const OverlayList*> overlays;
    const RenderSettings* settings = nullptr;  // nullptr: the plain look
    const Camera* shadow_camera = nullptr;     // the view the shadow map is fitted to
    bool measure = false;                      // time each phase (finishing the GL after each)
};

class GlRenderer {
public:
    // Needs the target context to be current. nullptr with a reason when the GL is unusable.
    static std::unique_ptr<GlRenderer> create(std::string* error);
    ~GlRenderer();
    // Draws one frame into the renderer's own framebuffer; returns the number of draw calls.
    int draw(const FrameInput& frame);
    // Copies the last frame to the context's visible surface.
    void blit_to_surface(int surface_width, int surface_height);
    PixelImage read_pixels();
    // Phase times of the last frame drawn with FrameInput::measure (visibility is not drawn here).
    const FramePhaseTimes& phase_times() const;

    struct State;

private:
    explicit GlRenderer(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

}  // namespace tg

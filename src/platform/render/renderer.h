#pragma once
// The render subsystem of a world: screen size, the visibility pass, and drawing through OpenGL into
// a window or, for headless runs, into an offscreen image (screenshots). Visibility needs no GL at
// all, so it runs the same in headless runs and tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/render/camera.h"
#include "platform/render/overlay.h"
#include "platform/world/ref.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;
class Camera;
class Drawable;
class Light;
class GlContext;
class GlRenderer;

// RGBA pixels, rows from the top.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    Color pixel(int x, int y) const;  // x from the left, y from the top
};

// Where a drawn frame's time went, in milliseconds of wall time.
struct FramePhaseTimes {
    double visibility_ms = 0;  // the visibility pass of the frame
    double shadow_ms = 0;      // the shadow map
    double main_ms = 0;        // sky and opaque surfaces, and the anti-aliasing resolve
    double effects_ms = 0;     // blended surfaces, trails and particles
    double ui_ms = 0;          // the user interface on top
};

class Renderer : public Subsystem {
public:
    explicit Renderer(World& world);
    ~Renderer() override;

    // Pixel size of the screen that cameras project to. Defaults to 1280 x 720; with a window it
    // follows the window's framebuffer.
    int screen_width() const { return width_; }
    int screen_height() const { return height_; }
    void set_screen_size(int width, int height);

    Color ambient_light{0.25f, 0.25f, 0.25f, 1};

    // Draws every frame into this context (a window) and presents it, at the end of the frame.
    // nullptr detaches.
    void attach(std::shared_ptr<GlContext> context);
    bool has_context() const { return bool(context_); }
    // Draws the current state now and returns the picture. Without an attached context, an offscreen
    // one is opened on first use; nullopt (and a log line) when none can be.
    std::optional<PixelImage> capture();
    // capture() written as a PNG file.
    bool screenshot(const std::string& path);
    // Why the last capture or attach failed, for callers that want to report or skip.
    const std::string& last_error() const { return error_; }

    // Widgets and other screen-space drawing. The renderer keeps only a weak reference, so a source
    // that goes away simply stops drawing.
    void add_overlay(std::weak_ptr<OverlaySource> source);

    // Visibility: updates the renderers whose objects listen for it and notifies those objects of
    // changes; every other renderer's is_visible() is worked out when asked, from the same views.
    void update_visibility();
    // Whether a camera of the last visibility pass sees the renderer's bounds now.
    bool seen_by_last_views(const Drawable& d) const;

    // Enabled cameras in drawing order (depth, then the order they were enabled in).
    std::vector<Camera*> cameras_in_order() const;
    // The first enabled camera on an active object tagged "MainCamera", or nullptr.
    Camera* main_camera() const;
    // Every camera that has been enabled, live or not, in the order they were first enabled; without
    // sorting or copying, for per-frame look-ups.
    const std::vector<Ref<Camera>>& registered_cameras() const { return cameras_; }
    std::vector<Drawable*> drawables() const;
    std::vector<Light*> lights() const;
    // Draw calls issued for the last frame drawn (scene and overlay).
    int last_draw_calls() const { return draw_calls_; }
    // With measure_phases on, each drawn frame waits for the GL after every phase to time it (which
    // costs a little overlap); phase_times() then tells the split of the last frame.
    bool measure_phases = false;
    const FramePhaseTimes& phase_times() const { return phase_times_; }

    void late_frame() override;
    void end_of_frame() override;
    void before_clear() override;

    // Used by the components themselves when they are enabled.
    void add(Camera& c);
    void add(Drawable& d);
    void add(Light& l);

private:
    bool draw_frame();
    void prune();
    World& world_;
    int width_ = 1280;
    int height_ = 720;
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<Drawable>> drawables_;
    // The renderers tested in every visibility pass, gathered again when the world's structure changes.
    std::vector<Ref<Drawable>> listening_;
    uint64_t listening_version_ = 0;
    uint64_t drawables_pruned_version_ = 0;
    bool drawables_added_ = false;
    struct View {
        Camera::Frustum frustum;
        int culling_mask;
    };
    std::vector<View> views_;
    std::vector<Ref<Light>> lights_;
    std::vector<std::weak_ptr<OverlaySource>> overlays_;
    std::shared_ptr<GlContext> context_;
    std::unique_ptr<GlRenderer> gl_;
    std::string error_;
    bool offscreen_failed_ = false;
    int draw_calls_ = 0;
    FramePhaseTimes phase_times_;
};

}  // namespace tg

/*
 * Keeps handles to the registered cameras, drawables, lights and overlay sources, and turns them
 * into drawn frames. Each frame has two steps: late_frame() takes over the window size and works
 * out what came into or went out of view, then end_of_frame() draws and presents if there is a
 * window. Both paths to a picture, window and capture(), go through draw_frame(), which sets up
 * the GL side on first use and gathers a FrameInput for GlRenderer. The registered_ flag on a
 * component must match its presence in the lists, since clearing it is what lets the component
 * register again.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/drawable.h"
#include "platform/render/gl_context.h"
#include "platform/render/internal/gl_renderer.h"
#include "platform/render/light.h"
#include "platform/render/render_settings.h"
#include "platform/render/texture.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

// Red lands in the lowest byte and alpha in the highest, so opaque red gives 0xFF0000FF. NaN and
// both infinities become 0 before clamping, and halves round up: 0.5 * 255 = 127.5 is stored as
// 128.
uint32_t pack_rgba(Color c) {
    auto b = [](float v) { return uint32_t(std::lround(clamp01(std::isfinite(v) ? v : 0.0f) * 255.0f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

Color PixelImage::pixel(int x, int y) const {
    // A buffer shorter than width * height * 4 bytes is treated like a position outside the image,
    // so the read below stays within rgba.
    if (x < 0 || y < 0 || x >= width || y >= height || rgba.size() < size_t(width) * size_t(height) * 4)
        return Color::clear();
    // Rows are tightly packed, four bytes per pixel: with width 10, pixel (3, 2) starts at byte (2
    // * 10 + 3) * 4 = 92.
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Renderer::Renderer(World& world) : world_(world) {}

Renderer::~Renderer() {
    // GL objects belong to the context: delete them while it is still current.
    if (gl_ && context_ && context_->make_current()) gl_.reset();
    // Does nothing if the line above already ran; otherwise it still destroys gl_ ahead of the
    // context.
    gl_.reset();
    context_.reset();
}

// A rejected size leaves the previous one in force. With a window attached, late_frame()
// overwrites whatever is set here with the surface size.
void Renderer::set_screen_size(int width, int height) {
    if (width <= 0 || height <= 0) {
        world_.log().error("Renderer: screen size must be positive, got " + std::to_string(width) + " x " +
                           std::to_string(height));
        return;
    }
    width_ = width;
    height_ = height;
}

void Renderer::add(Camera& c) {
    c.registered_ = true;
    cameras_.emplace_back(&c);
}
void Renderer::add(Drawable& d) {
    d.registered_ = true;
    drawables_.emplace_back(&d);
    // Forces update_visibility() to gather its listening list again even if the world's structure
    // version has not moved.
    drawables_added_ = true;
}
void Renderer::add(Light& l) {
    l.registered_ = true;
    lights_.emplace_back(&l);
}

// Only a weak pointer is kept, so the caller must hold the source alive; prune() drops it once it
// has expired.
void Renderer::add_overlay(std::weak_ptr<OverlaySource> source) { overlays_.push_back(std::move(source)); }

void Renderer::prune() {
    // Drops handles whose target is gone or no longer enabled; an enabled component registers again.
    auto prune_list = [](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const auto& r) {
                                      auto* t = r.get();
                                      if (!t) return true;
                                      if (t->is_active_and_enabled()) return false;
                                      // Must be cleared together with the removal: a component
                                      // still marked as registered would be missing from the list
                                      // while claiming to be in it.
                                      t->registered_ = false;
                                      return true;
                                  }),
                   list.end());
    };
    prune_list(cameras_);
    prune_list(lights_);
    // Drawables are pruned by the visibility pass, which must see them once more to report that
    // they became invisible. Handles only empty when something is destroyed, which changes the
    // world's structure: the long list is walked again only then.
    if (world_.structure_version() != drawables_pruned_version_) {
        drawables_pruned_version_ = world_.structure_version();
        drawables_.erase(
            std::remove_if(drawables_.begin(), drawables_.end(), [](const Ref<Drawable>& r) { return !r; }),
            drawables_.end());
    }
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                   [](const std::weak_ptr<OverlaySource>& w) { return w.expired(); }),
                    overlays_.end());
}

std::vector<Camera*> Renderer::cameras_in_order() const {
    std::vector<Camera*> out;
    for (const Ref<Camera>& r : cameras_)
        if (Camera* c = r.get(); c && c->is_active_and_enabled()) out.push_back(c);
    // Lower depth comes first, and the stable sort keeps registration order among equals: A, B, C
    // with depths 1, 0, 0 come out as B, C, A.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

// Depth plays no part here: the earliest registered enabled camera with the tag wins. draw_frame()
// passes the result on as the shadow camera, null included.
Camera* Renderer::main_camera() const {
    for (const Ref<Camera>& r : cameras_)
        if (Camera* c = r.get(); c && c->is_active_and_enabled() && c->object().compare_tag("MainCamera")) return c;
    return nullptr;
}

// The enabled check is needed even after prune(), which leaves disabled drawables in the list for
// the visibility pass.
std::vector<Drawable*> Renderer::drawables() const {
    std::vector<Drawable*> out;
    for (const Ref<Drawable>& r : drawables_)
        if (Drawable* d = r.get(); d && d->is_active_and_enabled()) out.push_back(d);
    return out;
}

std::vector<Light*> Renderer::lights() const {
    std::vector<Light*> out;
    for (const Ref<Light>& r : lights_)
        if (Light* l = r.get(); l && l->is_active_and_enabled()) out.push_back(l);
    return out;
}

namespace {
// Looks at every component on the object, not just the drawable, because the callbacks are sent to
// the object as a whole.
bool listens_for_visibility(const GameObject& o) {
    for (const Component* c : o.components())
        if (c->type().has(Callback::BecameVisible) || c->type().has(Callback::BecameInvisible)) return true;
    return false;
}

// The layer range is checked before the shift, as shifting a 32-bit value by a negative count or
// by 32 and more is undefined. Layer 5 passes a mask of 32 (bit 5) but not one of 31 (bits 0 to
// 4). A layer outside 0 to 31 is seen by no view.
bool seen_by(const Bounds& b, int layer, const auto& views) {
    for (const auto& v : views)
        if (layer >= 0 && layer < 32 && ((unsigned(v.culling_mask) >> layer) & 1u) && v.frustum.contains(b))
            return true;
    return false;
}
}  // namespace

bool Drawable::is_visible() const {
    // Listening drawables answer from the flag kept by the last visibility pass. The others have
    // no maintained flag and are tested on demand below; an unregistered one is not visible.
    if (listens_ || !registered_) return visible_ && registered_;
    const Renderer* r = world().find_subsystem<Renderer>();
    return r && r->seen_by_last_views(*this);
}

// Mixes the drawable's present bounds and layer with the views of the last update_visibility();
// before the first pass there are no views and the answer is false.
bool Renderer::seen_by_last_views(const Drawable& d) const {
    if (!d.is_active_and_enabled()) return false;
    return seen_by(d.bounds(), d.object().layer(), views_);
}

void Renderer::update_visibility() {
    prune();
    const std::vector<Camera*> cams = cameras_in_order();
    for (Camera* c : cams) {
        // The clip tests are written as negated comparisons so that NaN counts as bad too.
        const bool bad = !std::isfinite(c->field_of_view) || c->field_of_view <= 0 || c->field_of_view >= 180 ||
                         !(c->near_clip > 0) || !(c->far_clip > c->near_clip);
        if (bad && !c->warned_) {
            world_.log().warning("Camera on '" + c->object().name() +
                                 "' has an unusable field of view or clip range; drawing with corrected values");
        }
        // Remembering the state logs one warning per bad spell: a camera that is corrected and
        // then broken again warns again.
        c->warned_ = bad;
    }
    // Each camera's view volume once per frame, not once per renderer.
    views_.clear();
    for (const Camera* c : cams) views_.push_back({c->frustum(), c->culling_mask});
    // Only renderers whose objects listen are tested every frame: a vehicle's belt pieces and wheels
    // are hundreds of renderers, and nothing waits to hear whether they are in view. The list is
    // gathered again when components come or go, or objects change their place or active flag.
    const uint64_t version = world_.structure_version();
    if (version != listening_version_ || drawables_added_) {
        listening_version_ = version;
        drawables_added_ = false;
        listening_.clear();
        for (auto it = drawables_.begin(); it != drawables_.end();) {
            // Used without a null check, which relies on the prune() at the top having removed
            // empty handles.
            Drawable* d = it->get();
            d->listens_ = listens_for_visibility(d->object());
            if (d->listens_ || d->visible_) {
                // One that stopped listening still reports, once, that it went out of view.
                listening_.push_back(*it);
            } else if (!d->is_active_and_enabled()) {
                d->registered_ = false;
                it = drawables_.erase(it);
                continue;
            }
            ++it;
        }
    }
    struct Change {
        Ref<GameObject> object;
        bool visible;
    };
    std::vector<Change> changes;
    bool dropped = false;
    for (auto it = listening_.begin(); it != listening_.end();) {
        Drawable* d = it->get();
        if (!d) {
            it = listening_.erase(it);
            continue;
        }
        const bool active = d->is_active_and_enabled();
        // Being disabled or no longer listening forces false, so a drawable that was visible takes
        // the change branch below one last time before it leaves the list.
        const bool seen = active && d->listens_ && seen_by(d->bounds(), d->object().layer(), views_);
        if (seen != d->visible_) {
            d->visible_ = seen;
            // Holds a handle, not a pointer, since an earlier callback may destroy the object
            // before its turn. Changes are per drawable, so an object with two of them can be
            // notified twice.
            changes.push_back({Ref<GameObject>(&d->object()), seen});
        }
        if (!active || !d->listens_) {
            // Only disabled drawables lose their registration. One that merely stopped listening
            // leaves this list but stays in drawables_ and is still drawn.
            if (!active) d->registered_ = false, dropped = true;
            it = listening_.erase(it);
        } else {
            ++it;
        }
    }
    if (dropped)
        drawables_.erase(std::remove_if(drawables_.begin(), drawables_.end(),
                                        [](const Ref<Drawable>& r) { return !r || !r->registered_; }),
                         drawables_.end());
    // Callbacks run after the pass, so that whatever they destroy or enable cannot upset it.
    for (const Change& ch : changes) {
        GameObject* o = ch.object.get();
        if (!o) continue;
        if (ch.visible)
            o->notify(Callback::BecameVisible, [](Component& c) { c.on_became_visible(); });
        else
            o->notify(Callback::BecameInvisible, [](Component& c) { c.on_became_invisible(); });
    }
}

void Renderer::late_frame() {
    if (context_ && context_->has_surface()) {
        const int w = context_->surface_width(), h = context_->surface_height();
        // A surface reporting zero width or height leaves the last usable size in place.
        if (w > 0 && h > 0) {
            width_ = w;
            height_ = h;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    update_visibility();
    if (measure_phases)
        phase_times_.visibility_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Renderer::end_of_frame() {
    // Windows are drawn after the GUI pass of the frame, so immediate-mode widgets are current.
    if (context_ && context_->has_surface() && draw_frame()) {
        gl_->blit_to_surface(context_->surface_width(), context_->surface_height());
        context_->present();
    }
}

void Renderer::before_clear() {}

// The old GL objects are deleted while their own context is current, before it is replaced.
// draw_frame() builds new ones for the new context on its next call. Clearing offscreen_failed_
// allows another off-screen attempt if the context passed in is null.
void Renderer::attach(std::shared_ptr<GlContext> context) {
    if (gl_ && context_ && context_->make_current()) gl_.reset();
    gl_.reset();
    context_ = std::move(context);
    offscreen_failed_ = false;
    if (context_ && context_->has_surface() && context_->surface_width() > 0 && context_->surface_height() > 0) {
        width_ = context_->surface_width();
        height_ = context_->surface_height();
    }
}

bool Renderer::draw_frame() {
    if (!context_) {
        // A failed off-screen setup is remembered, so it is logged once and later calls return
        // quietly until attach(). The two failures further down are tried again, and logged again,
        // on each call.
        if (offscreen_failed_) return false;
        std::string why;
        std::unique_ptr<GlContext> ctx = create_offscreen_context(&why);
        if (!ctx) {
            offscreen_failed_ = true;
            error_ = "no offscreen GL context: " + why;
            world_.log().error("Renderer: " + error_);
            return false;
        }
        context_ = std::move(ctx);
    }
    if (!context_->make_current()) {
        error_ = "cannot make the GL context current";
        world_.log().error("Renderer: " + error_);
        return false;
    }
    if (!gl_) {
        std::string why;
        gl_ = GlRenderer::create(&why);
        if (!gl_) {
            error_ = "GL renderer setup failed: " + why;
            world_.log().error("Renderer: " + error_);
            return false;
        }
    }
    // Components may have gone or been disabled since the visibility pass, and capture() can get
    // here without one having run.
    prune();
    FrameInput in;
    in.width = width_;
    in.height = height_;
    in.cameras = cameras_in_order();
    in.drawables = drawables();
    in.lights = lights();
    in.ambient = ambient_light;
    in.settings = RenderSettings::find(world_);
    in.shadow_camera = main_camera();
    in.measure = measure_phases;
    // Sized in full up front because in.overlays stores pointers to the elements; growing the
    // vector in the loop would leave them dangling. It must also outlive the draw() call.
    std::vector<OverlayList> lists(overlays_.size());
    for (size_t i = 0; i < overlays_.size(); ++i) {
        if (auto src = overlays_[i].lock()) {
            src->build_overlay(lists[i], width_, height_);
            in.overlays.push_back(&lists[i]);
        }
    }
    draw_calls_ = gl_->draw(in);
    if (measure_phases) {
        // The assignment from gl_ replaces the whole struct, so the time measured in late_frame()
        // is carried across it.
        const double visibility = phase_times_.visibility_ms;
        phase_times_ = gl_->phase_times();
        phase_times_.visibility_ms = visibility;
    }
    return true;
}

// Draws a fresh frame and reads that back, without running a visibility pass or its callbacks.
std::optional<PixelImage> Renderer::capture() {
    if (!draw_frame()) return std::nullopt;
    return gl_->read_pixels();
}

bool Renderer::screenshot(const std::string& path) {
    std::optional<PixelImage> img = capture();
    // Nothing is logged here, as draw_frame() has already reported the reason and left it in
    // error_.
    if (!img) return false;
    std::string why;
    if (!write_png(path, img->width, img->height, img->rgba, &why)) {
        error_ = why;
        world_.log().error("Renderer: screenshot failed: " + why);
        return false;
    }
    return true;
}

}  // namespace tg

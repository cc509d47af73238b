/*
 * Registers the widgets' fields by name, turns anchored rectangles into pixels and runs button
 * clicks. No layout result is stored: a size query climbs from one UIRect to its parent's until a
 * canvas or a non-UI parent supplies the renderer's screen size. Rects stay in the object's own
 * space, with the pivot at the origin, until the object's transform carries their corners to the
 * screen.
 */
#include "platform/ui/widgets.h"

#include "platform/math/mat4.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(Canvas, "Canvas") { t.field("sort_order", &Canvas::sort_order); }

TG_COMPONENT(UIRect, "UIRect") {
    t.field("anchor_min", &UIRect::anchor_min);
    t.field("anchor_max", &UIRect::anchor_max);
    t.field("pivot", &UIRect::pivot);
    t.field("size", &UIRect::size);
}

TG_COMPONENT(Text, "Text") {
    t.field("color", &Text::color);
    t.field("raycast_target", &Text::raycast_target);
    t.field("text", &Text::text);
    t.field("font_size", &Text::font_size);
    t.field("alignment", &Text::alignment);
    t.field("font", &Text::font);
}

TG_COMPONENT(Image, "Image") {
    t.field("color", &Image::color);
    t.field("raycast_target", &Image::raycast_target);
    t.field("texture", &Image::texture);
}

void ButtonAction::describe(Fields<ButtonAction>& f) {
    f.field("target", &ButtonAction::target);
    f.field("message", &ButtonAction::message);
}

// The scene key on_click fills actions; the code listeners in the member named on_click are not
// registered as a field.
TG_COMPONENT(Button, "Button") {
    t.field("interactable", &Button::interactable);
    t.field("on_click", &Button::actions);
}

void Canvas::on_enable() {
    if (!registered_) world().subsystem<UiSystem>().add(*this);
}

namespace {

Vec2 screen_size(const World& w) {
    const Renderer& r = const_cast<World&>(w).subsystem<Renderer>();
    return {float(r.screen_width()), float(r.screen_height())};
}

// The parent's rect in the parent's own space. A canvas without a UIRect covers the screen around
// its centre, where the UI system keeps it; a non-UI parent (or none) stands for the whole screen.
Rect parent_local_rect(const GameObject& o) {
    const GameObject* p = o.parent();
    const Vec2 screen = screen_size(o.world());
    if (p) {
        // UIRect is tested first, since a canvas may carry one too. On an 800 by 600 screen a bare
        // canvas gives {-400, -300, 800, 600}, while the fallback below starts at {0, 0}.
        if (const UIRect* pr = p->get<UIRect>()) return pr->local_rect();
        if (p->get<Canvas>()) return {-screen.x * 0.5f, -screen.y * 0.5f, screen.x, screen.y};
    }
    return {0, 0, screen.x, screen.y};
}

Vec2 lerp2(Vec2 a, Vec2 b, Vec2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

}  // namespace

Vec2 UIRect::rect_size() const {
    const GameObject* p = object().parent();
    const UIRect* pr = p ? p->get<UIRect>() : nullptr;
    // A canvas with no UIRect above it ignores its own anchors and size; under a UIRect it is laid
    // out like other widgets.
    if (!pr && object().get<Canvas>()) return screen_size(world());
    const Rect parent = parent_local_rect(object());
    // A parent 800 wide with anchors 0.25 and 0.75 and size.x 20 gives 400 + 20 = 420; a negative
    // size insets instead.
    return {parent.width * (anchor_max.x - anchor_min.x) + size.x,
            parent.height * (anchor_max.y - anchor_min.y) + size.y};
}

Rect UIRect::local_rect() const {
    const Vec2 s = rect_size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vec2 UIRect::anchored_position() const {
    const Rect parent = parent_local_rect(object());
    // The reference point lies between the anchors at the pivot's fraction: anchors 0 and 1 with
    // pivot 0.5 give the parent's middle.
    const Vec2 a = lerp2(anchor_min, anchor_max, pivot);
    const Vec2 ref{parent.x + parent.width * a.x, parent.y + parent.height * a.y};
    const Vec3 lp = object().local_position();
    return {lp.x - ref.x, lp.y - ref.y};
}

void UIRect::set_anchored_position(Vec2 p) {
    if (!is_finite(p)) {
        world().log().error("UIRect on '" + object().name() + "': anchored position is not finite");
        return;
    }
    // Moving by the difference cancels the old offset, so the object lands at the reference point
    // plus p and keeps its z.
    const Vec2 d = p - anchored_position();
    const Vec3 lp = object().local_position();
    object().set_local_position({lp.x + d.x, lp.y + d.y, lp.z});
}

std::array<Vec2, 4> widget_corners(const Component& c, Vec2 default_size) {
    const GameObject& o = c.object();
    Rect r;
    if (const UIRect* ui = o.get<UIRect>())
        r = ui->local_rect();
    else
        r = {-default_size.x * 0.5f, -default_size.y * 0.5f, default_size.x, default_size.y};
    const Mat4 m = o.local_to_world();
    auto at = [&](float x, float y) {
        const Vec3 p = multiply_point3x4(m, {x, y, 0});
        return Vec2{p.x, p.y};
    };
    return {at(r.x_min(), r.y_min()), at(r.x_max(), r.y_min()), at(r.x_max(), r.y_max()), at(r.x_min(), r.y_max())};
}

std::array<Vec2, 4> UIRect::screen_corners() const { return widget_corners(*this, size); }

Rect UIRect::screen_rect() const {
    const auto c = screen_corners();
    // Starts from a real corner so that the origin is not drawn into the box.
    Vec2 lo = c[0], hi = c[0];
    for (Vec2 p : c) {
        lo = min(lo, p);
        hi = max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool UIRect::contains_screen_point(Vec2 p) const {
    // The point takes the object's own depth and goes into local space, so a widget turned about Z
    // is tested by its true outline, not its screen_rect. Points on the edges count as inside.
    const Vec3 l = object().inverse_transform_point({p.x, p.y, object().position().z});
    const Rect r = local_rect();
    return l.x >= r.x_min() && l.x <= r.x_max() && l.y >= r.y_min() && l.y <= r.y_max();
}

void Button::click() {
    if (!interactable || !is_active_and_enabled()) return;
    // Tells whether a listener has destroyed the button; after that no member may be touched, so
    // both loops check it.
    Ref<Button> self(this);
    // Copies, so that listeners may add or remove listeners (or destroy the button) safely.
    const auto listeners = on_click;
    const auto bound = actions;
    for (const auto& fn : listeners) {
        if (fn) fn();
        if (!self) return;
    }
    for (const ButtonAction& a : bound) {
        if (!self) return;
        if (GameObject* target = a.target.get())
            world().send(*target, a.message);
        else if (!a.message.empty())
            world().log().warning("Button on '" + object().name() + "': the target of '" + a.message + "' is gone");
    }
}

}  // namespace tg

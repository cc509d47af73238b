#pragma once
// Retained user-interface widgets. They live on objects below a Canvas and are laid out by UIRect.
// Positions are in screen pixels with the origin at the lower-left corner: an element's object
// position is where its pivot is on the screen, so code can place a marker by setting its position
// to a projected screen point. Rotation about the screen normal (the Z axis; positive turns
// counter-clockwise) and scale come from the object's transform too.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vec.h"
#include "platform/render/texture.h"
#include "platform/ui/text_align.h"
#include "platform/world/component.h"
#include "platform/world/ref.h"

namespace tg {

// A screen-space layer of widgets: everything below this object draws over the 3D view, in tree
// order (later siblings on top). Canvases with a higher sort order draw over lower ones.
class Canvas : public Component {
public:
    int sort_order = 0;

    void on_enable() override;

private:
    friend class UiSystem;
    bool registered_ = false;
};

// The rectangle of a widget relative to its parent's. Anchors are fractions of the parent's rect;
// with both anchors equal the size is `size`, otherwise the anchors stretch it and `size` adds to
// the stretched size. The pivot is the point of the rect (fractions of its size) that sits at the
// object's position.
class UIRect : public Component {
public:
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 size{100, 100};

    // Size in pixels after stretching by the anchors.
    Vec2 rect_size() const;
    // The rect in the object's own space: its pivot is at the origin.
    Rect local_rect() const;
    // The pivot's offset from the anchor reference point in the parent; setting it moves the object.
    Vec2 anchored_position() const;
    void set_anchored_position(Vec2 p);
    // Corners on the screen (pixels from the lower left), counter-clockwise from the lower left.
    std::array<Vec2, 4> screen_corners() const;
    // The smallest screen rectangle holding the corners.
    Rect screen_rect() const;
    bool contains_screen_point(Vec2 p) const;
};

// Base of the drawn widgets.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycast_target = true;  // whether it catches clicks

    // The size used when the object has no UIRect.
    virtual Vec2 default_size() const { return {100, 100}; }
};

class Text : public Graphic {
public:
    std::string text;
    int font_size = 14;
    TextAlign alignment = TextAlign::UpperLeft;
    std::string font;  // "" or a name containing "Bold" for the bold face

    Vec2 default_size() const override { return {160, 30}; }
};

class Image : public Graphic {
public:
    TexturePtr texture;  // none: a plain rectangle of the colour
};

// A binding from a scene file: clicking sends `message` to `target` (no payload).
struct ButtonAction {
    Ref<GameObject> target;
    std::string message;
    static void describe(Fields<ButtonAction>& f);
};

class Button : public Component {
public:
    bool interactable = true;
    std::vector<std::function<void()>> on_click;  // listeners added by code
    std::vector<ButtonAction> actions;            // listeners set by the scene

    // Runs every listener, then sends every action's message; does nothing while not interactable
    // or not active and enabled. Listeners may destroy the button.
    void click();
};

// The screen-space rectangle a widget covers, whether or not it has a UIRect.
std::array<Vec2, 4> widget_corners(const Component& c, Vec2 default_size);

}  // namespace tg

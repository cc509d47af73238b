#pragma once
// An immediate-mode layer for small tool windows (a frame-rate display, debug panels), called from
// components' on_gui every frame. Rectangles here are in pixels from the TOP-left corner of the
// screen, as immediate-mode layouts conventionally are.
#include <functional>
#include <string>
#include <string_view>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/ui/text_align.h"

namespace tg {
class World;
}

namespace tg::imm {

struct LabelStyle {
    Color color = Color::white();
    float font_size = 0;  // 0: the default size
    TextAlign align = TextAlign::UpperLeft;
};

// Draws window `id` at `rect` with `content` inside and returns where the window is now: pass the
// result back in next frame and a window the player dragged stays where it was dropped; pass a
// different rect and the window jumps there. An empty title draws no title bar.
Rect window(World& world, int id, Rect rect, std::string_view title, const std::function<void()>& content,
            bool draggable = true);
// Inside window(): a label in a rectangle relative to the window's top-left corner.
void label(Rect rect, std::string_view text, const LabelStyle& style = {});
// Inside window(): a label on the next line of the window's layout.
void label(std::string_view text, const LabelStyle& style = {});
// Inside window(): a push button; true on the frame it is clicked.
bool button(std::string_view text);
// Inside window(), widgets for tool panels (an inspector). Ids must be unique within their window;
// editing widgets return true on the frame they change the value.
// Lines of small plain text, cheap enough for long lists.
void text(std::string_view text, Color color = Color::white());
void same_line();
void separator();
bool checkbox(std::string_view label, bool& value);
bool drag_float(std::string_view label, float& value, float speed = 0.01f);
// Two to four numbers in a row (`values` points at `count` floats: a vector or a colour).
bool drag_floats(std::string_view label, float* values, int count, float speed = 0.01f);
bool input_int(std::string_view label, int& value);
bool input_text(std::string_view label, std::string& value);
// A node of a tree: `content` runs (with the next lines indented) while the node is open. Returns
// whether it is open; `open_at_first` is its state the first time it is drawn, `open_now` opens it
// whatever its state.
bool tree_node(std::string_view id, std::string_view text, bool open_at_first, const std::function<void()>& content,
               bool open_now = false);
// Inside window(): where the widget just drawn is, in pixels from the top-left corner of the screen.
Rect last_item_rect();
// Inside window(): draws this window over every other one, whenever it was begun.
void bring_to_front();
// Scrolls the enclosing scrolling area so that the widget just drawn is near its top.
void scroll_here();
// A scrolling area `height` pixels high (0: down to the window's bottom) with `content` inside.
void scroll_area(std::string_view id, float height, const std::function<void()>& content);

// Tints every following window and label of this frame (white: no tint).
void set_color(World& world, Color color);

}  // namespace tg::imm

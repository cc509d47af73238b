#pragma once
// An immediate-mode layer for small tool windows (a frame-rate display, debug panels), called from
// components' on_gui every frame. Rectangles here are in pixels from the TOP-left corner of the
// screen, as immediate-mode layouts conventionally are.
#include <functional>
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
// Tints every following window and label of this frame (white: no tint).
void set_color(World& world, Color color);

}  // namespace tg::imm

#pragma once
// The UI system's internal state, shared by ui_system.cpp and imm.cpp only. It holds the widget
// library's context, so it includes that library's headers: never include this from a public header.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/render/overlay.h"
#include "platform/ui/text_align.h"
#include "platform/ui/ui_system.h"
#include "platform/world/ref.h"

namespace tg {

class Button;

struct UiSystem::Impl final : OverlaySource {
    Impl(UiSystem& ui, World& world);
    ~Impl() override;

    void build_overlay(OverlayList& out, int screen_width, int screen_height) override;
    // Opens this world frame's immediate-mode frame if it is not open yet (and makes the context
    // current); every immediate-mode call goes through here first.
    void ensure_frame();
    void make_current() const { ImGui::SetCurrentContext(context); }
    // Builds the font atlas on first use; needs the context to be current.
    void ensure_fonts();
    // Hands the widgets this frame's keys, modifiers and typed characters.
    void feed_keyboard(ImGuiIO& io) const;
    // Whether a text field (a setting being typed into) has the keyboard.
    bool text_field_active() const;
    ImFont* font_for(float size, bool bold) const;
    // Lays text out in a rect given in top-down pixels and appends it to the draw list. Unclipped text
    // skips the draw list's clipping, for text laid out in a space other than the screen's.
    void draw_text(ImDrawList& dl, const Rect& rect, const std::string& text, float size, bool bold, TextAlign align,
                   ImU32 color, bool unclipped = false) const;
    void draw_widgets(OverlayList& out, int w, int h);

    UiSystem& ui;
    World& world;
    ImGuiContext* context = nullptr;
    std::vector<std::vector<char>> font_files;  // kept alive: the atlas reads them in place
    std::vector<ImFont*> regular;               // by increasing size
    std::vector<ImFont*> bold;
    TexturePtr font_texture;
    ImDrawListSharedData shared;
    std::unique_ptr<ImDrawList> widget_list;

    bool frame_open = false;
    uint64_t frame_number = ~0ull;
    OverlayList imm_cache;  // the immediate-mode layer of the frame it was made in
    uint64_t imm_cache_frame = ~0ull;
    Color tint = Color::white();
    bool in_window = false;
    std::map<int, Rect> returned_rects;
    std::vector<Rect> window_rects;  // where the windows of the latest frame with windows were
    uint64_t window_rects_frame = 0;

    Vec2 pointer;
    bool pressed = false;
    Ref<Button> press_target;
};

// 8-bit channels, red in the lowest byte, as both the widget library and the overlay expect.
inline ImU32 to_imgui(Color c) { return pack_rgba(c); }

}  // namespace tg

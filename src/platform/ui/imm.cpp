/*
 * Draws tool windows with ImGui on the state kept in the world's UiSystem. window() and
 * set_color() take the world and call ensure_frame(), which makes the context current and opens
 * the frame; the other calls find that state through inside_window() and do nothing outside a
 * window's content. The tint is shared by what follows in the frame. Each finished window leaves
 * its rectangle behind, both to detect moves by the caller and to let UiSystem::set_pointer keep
 * presses on windows away from the buttons.
 */
#include "platform/ui/imm.h"

#include <string>
#include <vector>

#include "platform/ui/internal/ui_internal.h"
#include "platform/world/world.h"

namespace tg::imm {
namespace {

// The UI state of the world whose window is being drawn, or nullptr outside window().
UiSystem::Impl* inside_window() {
    // GetIO() needs a current context, so this is tested first. UserData is the Impl that created
    // the context.
    if (!ImGui::GetCurrentContext()) return nullptr;
    auto* s = static_cast<UiSystem::Impl*>(ImGui::GetIO().UserData);
    return s && s->in_window ? s : nullptr;
}

ImVec4 to_vec4(Color c) { return ImVec4(c.r, c.g, c.b, c.a); }

}  // namespace

Rect window(World& world, int id, Rect rect, std::string_view title, const std::function<void()>& content,
            bool draggable) {
    UiSystem::Impl& s = world.subsystem<UiSystem>().impl();
    if (s.in_window) {
        world.log().error("imm::window: windows cannot be nested (window " + std::to_string(id) + ")");
        return rect;
    }
    if (!is_finite(rect.x) || !is_finite(rect.y) || !is_finite(rect.width) || !is_finite(rect.height)) {
        world.log().error("imm::window: rectangle of window " + std::to_string(id) + " is not finite");
        return rect;
    }
    s.ensure_frame();
    // A rect that differs from what this window returned last time was set by the caller: move the
    // window there. Otherwise the window keeps its own place, which includes the player's dragging.
    const auto it = s.returned_rects.find(id);
    // Say the caller passes (10, 10) and the player drags the window to (50, 80). Passing the
    // returned rectangle back matches, so dragging goes on; passing (10, 10) again differs and
    // moves the window back. The size is compared too, so a new width alone also sets the position
    // again.
    if (it == s.returned_rects.end() || it->second != rect)
        ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y), ImGuiCond_Always);
    // At least 1 pixel, because ImGui takes a size of 0 as a request to fit the content.
    ImGui::SetNextWindowSize(ImVec2(std::max(rect.width, 1.0f), std::max(rect.height, 1.0f)), ImGuiCond_Always);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse;
    if (title.empty()) flags |= ImGuiWindowFlags_NoTitleBar;
    if (!draggable) flags |= ImGuiWindowFlags_NoMove;
    // ImGui makes the window's identity from the part starting at "###" only, so the title may
    // change from frame to frame without creating a new window.
    const std::string name = std::string(title) + "###imm" + std::to_string(id);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // The tint multiplies the background by channel, so an alpha of 0.5 halves its opacity. These
    // colours are fixed here: a set_color() call inside the content changes later labels, not this
    // background.
    ImGui::PushStyleColor(ImGuiCol_WindowBg,
                          ImVec4(bg.x * s.tint.r, bg.y * s.tint.g, bg.z * s.tint.b, bg.w * s.tint.a));
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(s.tint));
    // The result is not needed: End() must follow Begin() even when the window is clipped away.
    ImGui::Begin(name.c_str(), nullptr, flags);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const Rect now{pos.x, pos.y, size.x, size.y};
    s.in_window = true;
    if (content) content();
    s.in_window = false;
    ImGui::End();
    ImGui::PopStyleColor(2);
    s.returned_rects[id] = now;
    // The first window of a frame clears the older rectangles. Until then they stay, since
    // set_pointer still uses those of the previous frame.
    if (s.window_rects_frame != s.frame_number) {
        s.window_rects.clear();
        s.window_rects_frame = s.frame_number;
    }
    s.window_rects.push_back(now);
    return now;
}

void label(Rect rect, std::string_view text, const LabelStyle& style) {
    UiSystem::Impl* s = inside_window();
    if (!s) return;
    // Draws straight into the window's draw list without moving the layout position. With the
    // window at (100, 50), a rectangle at (5, 20) lands at (105, 70), counted from the window's
    // corner, title bar included.
    const ImVec2 origin = ImGui::GetWindowPos();
    const float size = style.font_size > 0 ? style.font_size : s->font_for(0, false)->FontSize;
    s->draw_text(*ImGui::GetWindowDrawList(), Rect{origin.x + rect.x, origin.y + rect.y, rect.width, rect.height},
                 std::string(text), size, false, style.align, to_imgui(style.color * s->tint));
}

void label(std::string_view text, const LabelStyle& style) {
    UiSystem::Impl* s = inside_window();
    if (!s) return;
    ImFont* font = s->font_for(style.font_size, false);
    ImGui::PushFont(font);
    // font_for() gives the first baked font at least as large as asked, else the largest, and the
    // scale makes up the difference: size 24 with a 40-pixel font is drawn at 0.6.
    if (style.font_size > 0) ImGui::SetWindowFontScale(style.font_size / font->FontSize);
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(style.color * s->tint));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    // The scale belongs to the window, so it would carry over to the widgets that follow.
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
}

bool button(std::string_view text) {
    if (!inside_window()) return false;
    // The copy supplies the terminator that a string_view need not have. The text is also the
    // button's id.
    return ImGui::Button(std::string(text).c_str());
}

void text(std::string_view text, Color color) {
    UiSystem::Impl* s = inside_window();
    if (!s) return;
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(color * s->tint));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

void same_line() {
    if (inside_window()) ImGui::SameLine();
}

void separator() {
    if (inside_window()) ImGui::Separator();
}

bool checkbox(std::string_view label, bool& value) {
    return inside_window() && ImGui::Checkbox(std::string(label).c_str(), &value);
}

bool drag_float(std::string_view label, float& value, float speed) {
    // Equal minimum and maximum mean no limits.
    return inside_window() && ImGui::DragFloat(std::string(label).c_str(), &value, speed, 0.0f, 0.0f, "%.4g");
}

bool drag_floats(std::string_view label, float* values, int count, float speed) {
    if (!inside_window() || count < 1 || count > 4) return false;
    return ImGui::DragScalarN(std::string(label).c_str(), ImGuiDataType_Float, values, count, speed, nullptr, nullptr,
                              "%.4g");
}

bool input_text(std::string_view label, std::string& value) {
    if (!inside_window()) return false;
    // Room to type into; the widget edits a copy, which replaces the value when it changes.
    std::vector<char> buffer(value.begin(), value.end());
    // For "abc" this makes 259 bytes: the text, room for 255 more and the terminator. A changed
    // value is read back up to its first zero byte.
    buffer.resize(value.size() + 256, '\0');
    if (!ImGui::InputText(std::string(label).c_str(), buffer.data(), buffer.size())) return false;
    value = buffer.data();
    return true;
}

bool input_int(std::string_view label, int& value) {
    return inside_window() && ImGui::InputInt(std::string(label).c_str(), &value);
}

bool tree_node(std::string_view id, std::string_view text, bool open_at_first, const std::function<void()>& content,
               bool open_now) {
    if (!inside_window()) return false;
    // With `open_now` the state is forced at each call; otherwise `open_at_first` applies once and
    // the player's choice holds afterwards.
    ImGui::SetNextItemOpen(open_now || open_at_first, open_now ? ImGuiCond_Always : ImGuiCond_Once);
    const std::string label = std::string(text) + "###" + std::string(id);
    const bool open = ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_SpanAvailWidth);
    if (open) {
        if (content) content();
        // TreePop() belongs to an open node only; calling it for a closed one would unbalance the
        // id stack.
        ImGui::TreePop();
    }
    return open;
}

Rect last_item_rect() {
    if (!inside_window()) return {};
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

void bring_to_front() {
    if (inside_window()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void scroll_here() {
    // 0 would be the top of the visible area and 1 its bottom.
    if (inside_window()) ImGui::SetScrollHereY(0.1f);
}

void scroll_area(std::string_view id, float height, const std::function<void()>& content) {
    if (!inside_window()) return;
    ImGui::BeginChild(std::string(id).c_str(), ImVec2(0, height), true);
    // Value widgets leave room for their labels.
    ImGui::PushItemWidth(ImGui::GetFontSize() * 7);
    if (content) content();
    ImGui::PopItemWidth();
    ImGui::EndChild();
}

void set_color(World& world, Color color) {
    UiSystem::Impl& s = world.subsystem<UiSystem>().impl();
    // Must come before the assignment: opening a new frame resets the tint to white. A colour that
    // is not finite leaves the current tint as it is.
    s.ensure_frame();
    if (is_finite(color.r) && is_finite(color.g) && is_finite(color.b) && is_finite(color.a)) s.tint = color;
}

}  // namespace tg::imm

#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/input/input.h"
#include "platform/math/mat4.h"
#include "platform/render/renderer.h"
#include "platform/ui/internal/ui_internal.h"
#include "platform/ui/widgets.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Fonts baked into the atlas: text of other sizes is scaled from the nearest larger one, so large
// labels stay sharp and small ones cost little.
constexpr float kFontSizes[] = {16.0f, 40.0f};
constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool read_file(const char* path, std::vector<char>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !out.empty();
}

// Appends a widget-library draw list to an overlay list, resolving its texture ids.
void append(const ImDrawList& dl, OverlayList& out, const std::vector<TexturePtr>& textures) {
    const uint32_t base = uint32_t(out.vertices.size());
    out.vertices.reserve(out.vertices.size() + size_t(dl.VtxBuffer.Size));
    for (const ImDrawVert& v : dl.VtxBuffer) out.vertices.push_back({{v.pos.x, v.pos.y}, {v.uv.x, v.uv.y}, v.col});
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
        if (cmd.UserCallback || cmd.ElemCount == 0) continue;
        OverlayDraw d;
        d.first_index = uint32_t(out.indices.size());
        d.index_count = cmd.ElemCount;
        for (unsigned i = 0; i < cmd.ElemCount; ++i)
            out.indices.push_back(base + cmd.VtxOffset + uint32_t(dl.IdxBuffer[int(cmd.IdxOffset + i)]));
        for (const TexturePtr& t : textures)
            if (static_cast<ImTextureID>(t.get()) == cmd.TextureId) d.texture = t;
        d.clip = Rect{cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z - cmd.ClipRect.x, cmd.ClipRect.w - cmd.ClipRect.y};
        out.draws.push_back(std::move(d));
    }
}

void append(const OverlayList& in, OverlayList& out) {
    const uint32_t vbase = uint32_t(out.vertices.size()), ibase = uint32_t(out.indices.size());
    out.vertices.insert(out.vertices.end(), in.vertices.begin(), in.vertices.end());
    for (uint32_t i : in.indices) out.indices.push_back(vbase + i);
    for (OverlayDraw d : in.draws) {
        d.first_index += ibase;
        out.draws.push_back(std::move(d));
    }
}

// The keys the widgets edit text and move with, by the widget library's names for them; the index of
// each in the library's key table is the engine's key code.
constexpr std::pair<int, Key> kEditKeys[] = {
    {ImGuiKey_Tab, Key::Tab},
    {ImGuiKey_LeftArrow, Key::Left},
    {ImGuiKey_RightArrow, Key::Right},
    {ImGuiKey_UpArrow, Key::Up},
    {ImGuiKey_DownArrow, Key::Down},
    {ImGuiKey_PageUp, Key::PageUp},
    {ImGuiKey_PageDown, Key::PageDown},
    {ImGuiKey_Home, Key::Home},
    {ImGuiKey_End, Key::End},
    {ImGuiKey_Insert, Key::Insert},
    {ImGuiKey_Delete, Key::Delete},
    {ImGuiKey_Backspace, Key::Backspace},
    {ImGuiKey_Space, Key::Space},
    {ImGuiKey_Enter, Key::Return},
    {ImGuiKey_Escape, Key::Escape},
    {ImGuiKey_KeyPadEnter, Key::KeypadEnter},
    {ImGuiKey_A, Key::A},
    {ImGuiKey_C, Key::C},
    {ImGuiKey_V, Key::V},
    {ImGuiKey_X, Key::X},
    {ImGuiKey_Y, Key::Y},
    {ImGuiKey_Z, Key::Z},
};
static_assert(kKeyCount <= 512, "the widget library's key table has 512 places");

}  // namespace

// ---- Impl ----

UiSystem::Impl::Impl(UiSystem& u, World& w) : ui(u), world(w) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no settings files written next to the game
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.UserData = this;
    for (const auto& [imgui_key, key] : kEditKeys) io.KeyMap[imgui_key] = int(key);
    ImGui::SetCurrentContext(previous);
}

// Baking the font atlas is the costly part of the UI's set-up; worlds that never draw or use the
// immediate-mode layer (most tests) never pay for it.
void UiSystem::Impl::ensure_fonts() {
    if (widget_list) return;
    ImGuiIO& io = ImGui::GetIO();
    for (int face = 0; face < 2; ++face) {
        std::vector<char> data;
        std::vector<ImFont*>& list = face == 0 ? regular : bold;
        if (!read_file(face == 0 ? kRegularFont : kBoldFont, data)) continue;
        font_files.push_back(std::move(data));
        std::vector<char>& kept = font_files.back();
        for (float size : kFontSizes) {
            ImFontConfig cfg;
            cfg.FontDataOwnedByAtlas = false;
            cfg.OversampleH = 2;
            cfg.OversampleV = 1;
            if (ImFont* f = io.Fonts->AddFontFromMemoryTTF(kept.data(), int(kept.size()), size, &cfg))
                list.push_back(f);
        }
    }
    if (regular.empty()) {
        // No system font: the library's small built-in font, scaled for larger text.
        regular.push_back(io.Fonts->AddFontDefault());
    }
    unsigned char* pixels = nullptr;
    int tw = 0, th = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
    font_texture = std::make_shared<Texture>();
    font_texture->name = "font atlas";
    font_texture->width = tw;
    font_texture->height = th;
    font_texture->rgba.assign(pixels, pixels + size_t(tw) * size_t(th) * 4);
    font_texture->repeat = false;
    io.Fonts->SetTexID(static_cast<ImTextureID>(font_texture.get()));
    io.Fonts->ClearTexData();  // the copy above is what gets drawn

    shared.TexUvWhitePixel = io.Fonts->TexUvWhitePixel;
    shared.TexUvLines = io.Fonts->TexUvLines;
    shared.Font = regular.front();
    shared.FontSize = regular.front()->FontSize;
    shared.CurveTessellationTol = 1.25f;
    shared.SetCircleTessellationMaxError(0.3f);
    shared.InitialFlags =
        ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
    widget_list = std::make_unique<ImDrawList>(&shared);
}

UiSystem::Impl::~Impl() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    widget_list.reset();
    ImGui::DestroyContext(context);
    if (previous != context) ImGui::SetCurrentContext(previous);
}

ImFont* UiSystem::Impl::font_for(float size, bool want_bold) const {
    const std::vector<ImFont*>& list = want_bold && !bold.empty() ? bold : regular;
    for (ImFont* f : list)
        if (f->FontSize >= size) return f;
    return list.back();
}

void UiSystem::Impl::ensure_frame() {
    make_current();
    ensure_fonts();
    const uint64_t fc = world.time().frame_count();
    if (frame_open && frame_number == fc) return;
    if (frame_open) ImGui::EndFrame();  // the last frame was never drawn: drop it
    ImGuiIO& io = ImGui::GetIO();
    const Renderer& r = world.subsystem<Renderer>();
    io.DisplaySize = ImVec2(float(r.screen_width()), float(r.screen_height()));
    io.DeltaTime = std::max(world.time().unscaled_delta(), 1e-3f);
    io.MousePos = ImVec2(pointer.x, io.DisplaySize.y - pointer.y);
    io.MouseDown[0] = pressed;
    feed_keyboard(io);
    tint = Color::white();
    ImGui::NewFrame();
    frame_open = true;
    frame_number = fc;
}

void UiSystem::Impl::feed_keyboard(ImGuiIO& io) const {
    const Input* input = world.find_subsystem<Input>();
    if (!input) return;
    // The keys as they are, also while a field holds the keyboard and the game reads them released.
    const std::bitset<kKeyCount>& keys = input->device_keys();
    for (const auto& [imgui_key, key] : kEditKeys) io.KeysDown[int(key)] = keys.test(size_t(key));
    io.KeyShift = keys.test(size_t(Key::LeftShift)) || keys.test(size_t(Key::RightShift));
    io.KeyCtrl = keys.test(size_t(Key::LeftCtrl)) || keys.test(size_t(Key::RightCtrl));
    io.KeyAlt = keys.test(size_t(Key::LeftAlt)) || keys.test(size_t(Key::RightAlt));
    io.KeySuper = keys.test(size_t(Key::LeftSuper)) || keys.test(size_t(Key::RightSuper));
    const std::string_view text = input->typed_text();
    if (!text.empty()) io.AddInputCharactersUTF8(std::string(text).c_str());
}

bool UiSystem::Impl::text_field_active() const {
    // Only a field drawn in the latest frame: one whose window has gone (the inspector closed) keeps
    // its id in the library until the next immediate-mode frame, which may never come.
    const uint64_t fc = world.time().frame_count();
    return context && frame_number != ~0ull && frame_number + 1 >= fc && context->ActiveId != 0 &&
           context->InputTextState.ID == context->ActiveId;
}

void UiSystem::Impl::draw_text(ImDrawList& dl, const Rect& rect, const std::string& text, float size, bool want_bold,
                               TextAlign align, ImU32 color, bool unclipped) const {
    if (text.empty() || !(size > 0) || !std::isfinite(size)) return;
    ImFont* font = font_for(size, want_bold);
    const float scale = size / font->FontSize;
    const float wrap = rect.width > 0 ? rect.width : 0;
    // Break into lines: at newlines, and where a word would cross the right edge.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p <= end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* para_end = nl ? nl : end;
        const char* s = p;
        do {
            const char* e = wrap > 0 ? font->CalcWordWrapPositionA(scale, s, para_end, wrap) : para_end;
            if (e <= s) e = s + 1 <= para_end ? s + 1 : para_end;
            lines.emplace_back(s, e);
            s = e;
            while (s < para_end && (*s == ' ' || *s == '\t')) ++s;
        } while (s < para_end);
        if (!nl) break;
        p = nl + 1;
    }
    // The draw list drops glyphs outside its clip rect, which only makes sense in screen space.
    if (unclipped) dl.PushClipRect(ImVec2(-1e7f, -1e7f), ImVec2(1e7f, 1e7f));
    const float line_h = size;
    const float total = line_h * float(lines.size());
    const int col = int(align) % 3, row = int(align) / 3;
    float y = rect.y;
    if (row == 1) y = rect.y + (rect.height - total) * 0.5f;
    if (row == 2) y = rect.y + rect.height - total;
    for (const auto& [s, e] : lines) {
        const float w = font->CalcTextSizeA(size, 1e9f, 0, s, e).x;
        float x = rect.x;
        if (col == 1) x = rect.x + (rect.width - w) * 0.5f;
        if (col == 2) x = rect.x + rect.width - w;
        dl.AddText(font, size, ImVec2(std::round(x), std::round(y)), color, s, e);
        y += line_h;
    }
    if (unclipped) dl.PopClipRect();
}

void UiSystem::Impl::draw_widgets(OverlayList& out, int w, int h) {
    ImDrawList& dl = *widget_list;
    shared.ClipRectFullscreen = ImVec4(0, 0, float(w), float(h));
    dl._ResetForNewFrame();
    dl.PushClipRectFullScreen();
    dl.PushTextureID(static_cast<ImTextureID>(font_texture.get()));
    std::vector<TexturePtr> textures{font_texture};
    const float fh = float(h);
    for (Graphic* g : ui.graphics()) {
        const GameObject& o = g->object();
        const Mat4 m = o.local_to_world();
        // Screen pixels from the lower left to the library's pixels from the top.
        auto to_top = [&](float lx, float ly) {
            const Vec3 p = multiply_point3x4(m, {lx, ly, 0});
            return ImVec2(p.x, fh - p.y);
        };
        Rect r;
        if (const UIRect* ui_rect = o.get<UIRect>())
            r = ui_rect->local_rect();
        else {
            const Vec2 s = g->default_size();
            r = {-s.x * 0.5f, -s.y * 0.5f, s.x, s.y};
        }
        if (auto* img = dynamic_cast<Image*>(g)) {
            const ImU32 col = to_imgui(img->color);
            const ImVec2 a = to_top(r.x_min(), r.y_max()), b = to_top(r.x_max(), r.y_max());
            const ImVec2 c = to_top(r.x_max(), r.y_min()), d = to_top(r.x_min(), r.y_min());
            if (img->texture) {
                textures.push_back(img->texture);
                dl.AddImageQuad(static_cast<ImTextureID>(img->texture.get()), a, b, c, d, ImVec2(0, 0), ImVec2(1, 0),
                                ImVec2(1, 1), ImVec2(0, 1), col);
            } else {
                dl.AddQuadFilled(a, b, c, d, col);
            }
        } else if (auto* txt = dynamic_cast<Text*>(g)) {
            // Lay out in the element's own space (top-down), then carry the new vertices through its
            // transform, so rotated and scaled text comes out right.
            const int first = dl.VtxBuffer.Size;
            const Rect top_down{r.x_min(), -r.y_max(), r.width, r.height};
            draw_text(dl, top_down, txt->text, float(txt->font_size > 0 ? txt->font_size : 14),
                      txt->font.find("Bold") != std::string::npos, txt->alignment, to_imgui(txt->color), true);
            for (int i = first; i < dl.VtxBuffer.Size; ++i) {
                ImDrawVert& v = dl.VtxBuffer[i];
                v.pos = to_top(v.pos.x, -v.pos.y);
            }
        }
    }
    dl.PopTextureID();
    dl.PopClipRect();
    append(dl, out, textures);
}

void UiSystem::Impl::build_overlay(OverlayList& out, int w, int h) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    make_current();
    ensure_fonts();
    draw_widgets(out, w, h);
    const uint64_t fc = world.time().frame_count();
    if (frame_open) {
        ImGui::Render();
        frame_open = false;
        imm_cache.clear();
        if (ImDrawData* dd = ImGui::GetDrawData())
            for (int i = 0; i < dd->CmdListsCount; ++i) append(*dd->CmdLists[i], imm_cache, {font_texture});
        imm_cache_frame = frame_number;
    } else if (imm_cache_frame != fc) {
        imm_cache.clear();
    }
    append(imm_cache, out);
    ImGui::SetCurrentContext(previous);
}

// ---- UiSystem ----

UiSystem::UiSystem(World& world) : world_(world), impl_(std::make_shared<Impl>(*this, world)) {
    world.subsystem<Renderer>().add_overlay(impl_);
}

UiSystem::~UiSystem() = default;

void UiSystem::add(Canvas& c) {
    c.registered_ = true;
    canvases_.emplace_back(&c);
}

std::vector<Canvas*> UiSystem::canvases_in_order() const {
    std::vector<Canvas*> out;
    for (const Ref<Canvas>& r : canvases_) {
        Canvas* c = r.get();
        if (!c || !c->is_active_and_enabled()) continue;
        // A canvas inside another is drawn as part of the outer one's tree.
        bool nested = false;
        for (const GameObject* p = c->object().parent(); p && !nested; p = p->parent())
            nested = p->get<Canvas>() != nullptr;
        if (!nested) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sort_order < b->sort_order; });
    return out;
}

void UiSystem::begin_frame(float) {
    // A field being typed into keeps the keys from the game (from the next frame's sample on).
    if (Input* input = world_.find_subsystem<Input>()) input->set_keyboard_taken(impl_->text_field_active());
    canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(),
                                   [](const Ref<Canvas>& r) {
                                       Canvas* c = r.get();
                                       if (!c) return true;
                                       if (c->is_active_and_enabled()) return false;
                                       c->registered_ = false;
                                       return true;
                                   }),
                    canvases_.end());
    // Screen-space canvases sit centred on the screen, unrotated and unscaled, so that every element's
    // position below them is in screen pixels.
    const Renderer& r = world_.subsystem<Renderer>();
    const Vec3 centre{float(r.screen_width()) * 0.5f, float(r.screen_height()) * 0.5f, 0};
    for (Canvas* c : canvases_in_order()) {
        GameObject& o = c->object();
        if (o.position() != centre) o.set_position(centre);
        if (o.rotation() != Quat::identity()) o.set_rotation(Quat::identity());
    }
}

std::vector<Graphic*> UiSystem::graphics() const {
    std::vector<Graphic*> out;
    for (Canvas* c : canvases_in_order()) {
        struct Walk {
            std::vector<Graphic*>& out;
            void operator()(const GameObject& o) const {
                if (!o.active_in_hierarchy()) return;
                if (const Canvas* inner = o.get<Canvas>(); inner && !inner->enabled()) return;
                for (Component* comp : o.components())
                    if (auto* g = dynamic_cast<Graphic*>(comp); g && g->is_active_and_enabled()) out.push_back(g);
                for (const GameObject* child : o.children()) (*this)(*child);
            }
        };
        Walk{out}(c->object());
    }
    return out;
}

Graphic* UiSystem::raycast(Vec2 p) const {
    const std::vector<Graphic*> gs = graphics();
    for (auto it = gs.rbegin(); it != gs.rend(); ++it) {
        Graphic* g = *it;
        if (!g->raycast_target) continue;
        const auto c = widget_corners(*g, g->default_size());
        // Inside a convex quad: on the same side of all four edges.
        int pos = 0, neg = 0;
        for (int i = 0; i < 4; ++i) {
            const Vec2 a = c[size_t(i)], b = c[size_t((i + 1) % 4)];
            const float cr = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            pos += cr >= 0;
            neg += cr <= 0;
        }
        if (pos == 4 || neg == 4) return g;
    }
    return nullptr;
}

namespace {
Button* button_under(const UiSystem& ui, Vec2 p) {
    Graphic* g = ui.raycast(p);
    if (!g) return nullptr;
    Button* b = g->object().get_in_parent<Button>();
    return b && b->interactable && b->is_active_and_enabled() ? b : nullptr;
}
}  // namespace

Button* UiSystem::handle_click(Vec2 p) {
    if (!is_finite(p)) {
        world_.log().error("UiSystem: click position is not finite");
        return nullptr;
    }
    Button* b = button_under(*this, p);
    if (!b) return nullptr;
    Ref<Button> ref(b);
    b->click();
    return ref.get();
}

void UiSystem::set_pointer(Vec2 p, bool down) {
    Impl& s = *impl_;
    if (!is_finite(p)) p = s.pointer;
    // A press over one of the immediate-mode windows of the latest frame is that window's, not the
    // buttons'. (Window rects count from the top of the screen.)
    const float h = float(world_.subsystem<Renderer>().screen_height());
    bool over_window = false;
    if (s.window_rects_frame + 1 >= world_.time().frame_count())
        for (const Rect& r : s.window_rects) over_window |= r.contains({p.x, h - p.y});
    if (down && !s.pressed) s.press_target = over_window ? nullptr : button_under(*this, p);
    if (!down && s.pressed) {
        Button* target = s.press_target.get();
        if (target && button_under(*this, p) == target) target->click();
        s.press_target = nullptr;
    }
    s.pointer = p;
    s.pressed = down;
}

}  // namespace tg

/*
 * Redraws a tool window on every late frame while it is open, using immediate-mode widgets that
 * read and write the live objects directly. late_frame handles the toggle, then draw walks the
 * roots through draw_object and draw_component, which refill spots_ so that field_rect can answer
 * afterwards. reveal stores a target that the next drawn frame uses to unfold and scroll, after
 * which it is dropped. rows, tree_lines, profile and set_setting work without drawing, and the
 * window takes its figures from rows and profile too.
 */
#include "platform/inspect/inspector.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/input/input.h"
#include "platform/render/renderer.h"
#include "platform/scene/json_values.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/imm.h"
#include "platform/world/world.h"

namespace tg {

namespace {
constexpr int kWindowId = 0x1a5bec7;
// Only this many of the newest log lines become widgets, which bounds the work per frame however
// long the log grows.
constexpr size_t kLogLines = 200;

std::string value_text(const FieldInfo& f, const void* addr, const Assets* assets) {
    // An indent of -1 keeps the dump on one line. The replace handler substitutes invalid UTF-8 in
    // a string, where the default handler would throw in the middle of drawing.
    return field_to_json(f, addr, assets).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A vector or colour edited as a row of numbers, through a copy.
template <class V>
void edit_floats(const std::string& label, void* addr, int n) {
    // The cast is unchecked, so addr must point at a V; draw_component picks V from the field's
    // kind.
    V& v = *static_cast<V*>(addr);
    float f[4] = {};
    // The branches must be `if constexpr`: Color has no x and Vec2 has no z, so an ordinary `if`
    // would not compile for every V.
    if constexpr (std::is_same_v<V, Color>) {
        f[0] = v.r, f[1] = v.g, f[2] = v.b, f[3] = v.a;
    } else {
        f[0] = v.x, f[1] = v.y;
        if constexpr (!std::is_same_v<V, Vec2>) f[2] = v.z;
        if constexpr (std::is_same_v<V, Vec4>) f[3] = v.w;
    }
    // Without an edit the field is left untouched, not rewritten from the copy.
    if (!imm::drag_floats(label, f, n)) return;
    if constexpr (std::is_same_v<V, Color>) {
        v = {f[0], f[1], f[2], f[3]};
    } else if constexpr (std::is_same_v<V, Vec2>) {
        v = {f[0], f[1]};
    } else if constexpr (std::is_same_v<V, Vec3>) {
        v = {f[0], f[1], f[2]};
    } else {
        v = {f[0], f[1], f[2], f[3]};
    }
}

// Parents are pushed before their children. A child of an inactive parent is not marked unless its
// own flag is off, unlike in draw_object, which goes by the whole hierarchy.
void tree_lines_of(const GameObject& o, int depth, std::vector<std::string>& out) {
    std::string line(size_t(depth) * 2, ' ');
    line += o.name();
    if (!o.active_self()) line += " (inactive)";
    out.push_back(std::move(line));
    for (const GameObject* ch : o.children()) tree_lines_of(*ch, depth + 1, out);
}
}  // namespace

Inspector::Inspector(World& world) : world_(world) {}

void Inspector::set_open(bool open) {
    // Opening twice must do nothing: a second pass would save the inspector's own profiling as
    // was_profiling_, and closing would then leave it on.
    if (open == open_) return;
    open_ = open;
    if (open) {
        // Read before profiling is switched on, so that closing can put back what the world had.
        was_profiling_ = world_.profiling();
        world_.reset_profile();
        world_.set_profiling(true);
    } else {
        world_.set_profiling(was_profiling_);
    }
}

// Splits at the last colon, then at the first dot after it: "Lamp:Light.range" gives object
// "Lamp", type "Light" and field "range", while "Lamp" alone leaves type and field empty. Dots in
// the object's path do not matter, as only the part behind the colon is searched.
bool Inspector::reveal(const std::string& path) {
    reveal_.clear();
    const size_t colon = path.rfind(':');
    reveal_type_ = colon == std::string::npos ? "" : path.substr(colon + 1);
    const size_t dot = reveal_type_.find('.');
    reveal_field_ = dot == std::string::npos ? "" : reveal_type_.substr(dot + 1);
    if (dot != std::string::npos) reveal_type_.resize(dot);
    GameObject* o = world_.find(colon == std::string::npos ? path : path.substr(0, colon));
    // The object goes in first and its parents after it; draw_object relies on front() being the
    // target. If nothing was found the list stays empty, and the type and field then match
    // nothing.
    for (GameObject* g = o; g; g = g->parent()) reveal_.emplace_back(g);
    return o != nullptr;
}

void Inspector::late_frame() {
    // Toggling comes before the open test, so the window appears or disappears in the same frame
    // as the key press.
    if (auto* input = world_.find_subsystem<Input>(); input && input->get_key_down(Key::F1)) set_open(!open_);
    // Returning here leaves a pending reveal in place until the window is drawn.
    if (!open_) return;
    draw();
    reveal_.clear();
}

std::vector<std::string> Inspector::tree_lines() const {
    std::vector<std::string> out;
    for (const GameObject* r : world_.roots()) tree_lines_of(*r, 0, out);
    return out;
}

std::vector<Inspector::Row> Inspector::rows(const Component& c) const {
    const Assets* assets = world_.find_subsystem<Assets>();
    std::vector<Row> out;
    const ComponentType& t = c.type();
    const void* self = t.self(c);
    for (const FieldInfo& f : t.fields())
        out.push_back({f.name, value_text(f, f.address(self), assets), Group::Setting});
    // Pass 0 takes the public state and pass 1 the private, each in declared order.
    for (int pass = 0; pass < 2; ++pass)
        for (const StateInfo& s : t.state()) {
            if (s.is_private != (pass == 1)) continue;
            t.read_state(c, s, [&](const FieldInfo& f, const void* v) {
                out.push_back({f.name, value_text(f, v, assets), pass ? Group::PrivateState : Group::State});
            });
        }
    return out;
}

Inspector::Profile Inspector::profile() const {
    const FrameProfile& p = world_.profile();
    Profile out;
    out.frames = p.frames;
    // Before any frame is counted the zeros are returned, which avoids dividing by zero below.
    if (p.frames == 0) return out;
    // Turns totals in seconds into mean milliseconds: 0.5 s of logic over 100 frames gives a
    // factor of 10 and so 5 ms.
    const double per = 1000.0 / double(p.frames);
    out.logic_ms = p.logic() * per;
    out.physics_ms = p.physics_subsystems * per;
    out.drawing_ms = p.end_frame * per;
    return out;
}

bool Inspector::set_setting(Component& c, const std::string& field, const std::string& text, std::string& error) {
    // "enabled" is accepted by name even when the type describes no such field.
    if (!c.type().field(field) && field != "enabled") {
        error = c.type().state(field) ? "'" + field + "' is state, which only the component itself sets"
                                      : "no setting '" + field + "' in " + c.type().name();
        return false;
    }
    int depth = 0, deepest = 0;  // the parser recurses once a level; no field nests deeply
    // Tracks the running bracket depth: "[[1],[2]]" goes 1, 2, 1, 2, 1, 0, so deepest is 2.
    // Brackets inside quoted strings count as well. This has to come before parsing, since it is
    // the parser's recursion that it limits.
    for (char ch : text) deepest = std::max(deepest, depth += (ch == '[' || ch == '{') - (ch == ']' || ch == '}'));
    if (deepest > 32) {
        error = "the value nests deeper than any field";
        return false;
    }
    // With exceptions off, malformed text gives a discarded value instead of a throw. So `red`
    // becomes the string "red", while `12` stays a number.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) value = text;
    const auto errors = set_field_from_json(c, field, value, "inspector");
    if (errors.empty()) return true;
    // Only the first problem is reported, even if there are several.
    error = errors.front().field + ": " + errors.front().message;
    return false;
}

std::optional<Rect> Inspector::field_rect(const Component& c, std::string_view field) const {
    // Components are matched by identity, so two of the same type on one object are told apart.
    for (const Spot& s : spots_)
        if (s.component.get() == &c && s.field->name == field) return s.rect;
    return std::nullopt;
}

void Inspector::draw() {
    // Emptied first because draw_component adds an entry only for the settings it lays out in this
    // frame.
    spots_.clear();
    const Renderer* r = world_.find_subsystem<Renderer>();
    const float w = r ? float(r->screen_width()) : 1280.0f, h = r ? float(r->screen_height()) : 720.0f;
    // The width is 42% of the screen within 320 to 640: a 1280-pixel screen gives about 538, a
    // 1920-pixel one is held at 640. The height leaves 8 pixels above and below.
    const Rect rect{8, 8, std::clamp(w * 0.42f, 320.0f, 640.0f), std::max(h - 16, 200.0f)};
    imm::window(
        world_, kWindowId, rect, "Inspector",
        [&] {
            imm::bring_to_front();  // over the scene's own tool windows (a frame-rate display)
            char line[192];
            std::snprintf(line, sizeof line, "frame %llu   time %.2f s   %zu objects",
                          static_cast<unsigned long long>(world_.time().frame_count()), world_.time().now(),
                          world_.object_count());
            imm::text(line);
            if (imm::button(world_.paused() ? "Resume" : "Pause")) world_.set_paused(!world_.paused());
            imm::same_line();
            if (imm::button("Step")) {
                // Stepping a running world pauses it first, so that it does not simply run on
                // after the step.
                if (!world_.paused()) world_.set_paused(true);
                world_.single_step();
            }
            imm::same_line();
            imm::text(world_.paused() ? "paused" : "running",
                      world_.paused() ? Color{1, 0.8f, 0.3f, 1} : Color::white());
            const Profile p = profile();
            std::snprintf(line, sizeof line,
                          "logic %.2f ms   physics %.2f ms   drawing %.2f ms   (a frame, %llu frames)", p.logic_ms,
                          p.physics_ms, p.drawing_ms, static_cast<unsigned long long>(p.frames));
            imm::text(line);
            imm::separator();
            imm::scroll_area("objects", rect.height * 0.68f, [&] {
                for (GameObject* o : world_.roots()) draw_object(*o);
            });
            imm::text("Log");
            imm::scroll_area("log", 0, [&] {
                const auto& lines = world_.log().lines();
                // The sizes are unsigned, so subtracting from a shorter log would wrap. 250 lines
                // start at index 50, 120 lines at 0.
                for (size_t i = lines.size() > kLogLines ? lines.size() - kLogLines : 0; i < lines.size(); ++i) {
                    const LogLine& l = lines[i];
                    const Color c = l.level == LogLevel::Error     ? Color{1, 0.4f, 0.4f, 1}
                                    : l.level == LogLevel::Warning ? Color{1, 0.85f, 0.4f, 1}
                                                                   : Color{0.8f, 0.8f, 0.8f, 1};
                    imm::text(l.text, c);
                }
            });
        },
        false);
}

void Inspector::draw_object(GameObject& o) {
    // The address keeps widgets of equally named objects apart.
    const std::string id = "o" + std::to_string(reinterpret_cast<uintptr_t>(&o));
    bool active = o.active_self();
    // The checkbox edits a copy, so a change goes through set_active rather than straight into the
    // flag.
    if (imm::checkbox("##" + id, active)) o.set_active(active);
    imm::same_line();
    const bool revealed =
        std::any_of(reveal_.begin(), reveal_.end(), [&](const Ref<GameObject>& r) { return r.get() == &o; });
    // Ancestors are only unfolded; the target alone also opens components and may scroll.
    const bool target = revealed && reveal_.front().get() == &o;
    imm::tree_node(
        id, o.name() + (o.active_in_hierarchy() ? "" : "  (inactive)"), false,
        [&] {
            if (target && reveal_type_.empty()) imm::scroll_here();
            for (Component* c : o.components())
                draw_component(*c, id + "c" + std::to_string(reinterpret_cast<uintptr_t>(c)),
                               target && (reveal_type_.empty() || reveal_type_ == c->type().name()));
            for (GameObject* ch : o.children()) draw_object(*ch);
        },
        revealed);
}

void Inspector::draw_component(Component& c, const std::string& id, bool open_now) {
    bool enabled = c.enabled();
    if (imm::checkbox("##" + id, enabled)) c.set_enabled(enabled);
    imm::same_line();
    imm::tree_node(
        id, c.type().name(), false,
        [&] {
            // The scroll goes to one place: the object when no type was given, the component when
            // only a type was, and the setting's widget when a field was named.
            if (open_now && !reveal_type_.empty() && reveal_field_.empty()) imm::scroll_here();
            const ComponentType& t = c.type();
            void* self = t.self(c);
            // State first: it is what changes while the scene runs.
            for (const Row& r : rows(c)) {
                // rows also returns the settings, which are skipped here because they get their
                // own lines below.
                if (r.group == Group::Setting) continue;
                imm::text(r.name + " = " + r.value + (r.group == Group::State ? "   (state)" : "   (private)"),
                          r.group == Group::State ? Color{0.6f, 1, 0.6f, 1} : Color{0.75f, 0.75f, 0.75f, 1});
            }
            // Settings of the plain kinds edit in place; the others show as a dump writes them.
            for (const FieldInfo& f : t.fields()) {
                const std::string label = f.name + "##" + id;
                // The kind decides the cast, so it must agree with the field's real type. Edits
                // write straight into the component and do not pass through set_setting.
                switch (f.kind) {
                    case FieldKind::Bool: imm::checkbox(label, *static_cast<bool*>(f.address(self))); break;
                    case FieldKind::Float: imm::drag_float(label, *static_cast<float*>(f.address(self))); break;
                    case FieldKind::Int: imm::input_int(label, *static_cast<int*>(f.address(self))); break;
                    case FieldKind::String: imm::input_text(label, *static_cast<std::string*>(f.address(self))); break;
                    case FieldKind::Vec2: edit_floats<Vec2>(label, f.address(self), 2); break;
                    case FieldKind::Vec3: edit_floats<Vec3>(label, f.address(self), 3); break;
                    case FieldKind::Vec4: edit_floats<Vec4>(label, f.address(self), 4); break;
                    case FieldKind::Color: edit_floats<Color>(label, f.address(self), 4); break;
                    default:
                        imm::text(f.name + " = " + value_text(f, f.address(self), world_.find_subsystem<Assets>()));
                }
                // Must directly follow the widget, since last_item_rect refers to the item drawn
                // last.
                spots_.push_back({Ref<Component>(&c), &f, imm::last_item_rect()});
                if (open_now && f.name == reveal_field_) imm::scroll_here();
            }
        },
        open_now);
}

}  // namespace tg

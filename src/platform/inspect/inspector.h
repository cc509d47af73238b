#pragma once
// The inspector: a tool window over a running scene, toggled with F1. It shows the object tree with
// the active flags, every component's settings (editable) and state, live; the frame profile; the
// log; and pauses and single-steps the simulation. What it shows is also available as plain values,
// so that it can be checked without drawing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/rect.h"
#include "platform/world/ref.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;
class GameObject;
class Component;
struct FieldInfo;

class Inspector : public Subsystem {
public:
    explicit Inspector(World& world);
    // After every other late-frame hook, before the GUI pass: the window draws over what is there.
    int priority() const override { return 500; }
    void late_frame() override;

    bool is_open() const { return open_; }
    void set_open(bool open);
    // Opens the tree down to an object and its components ("path"), one component of it ("path:Type")
    // or one setting of that ("path:Type.Field"), and scrolls there in the next frame that draws; false
    // when there is no such object.
    bool reveal(const std::string& path);

    enum class Group { Setting, State, PrivateState };
    struct Row {
        std::string name;
        std::string value;  // as a dump writes it
        Group group = Group::Setting;
    };
    // One line per object, depth first: indented two spaces a level, the name, "(inactive)" for an
    // object whose own active flag is off.
    std::vector<std::string> tree_lines() const;
    // The settings, then the public state, then the private state of a component.
    std::vector<Row> rows(const Component& c) const;
    // Per frame, averaged since the inspector opened or the last reset: the game logic, the physics
    // world's step and the end of the frame with drawing, in milliseconds.
    struct Profile {
        double logic_ms = 0, physics_ms = 0, drawing_ms = 0;
        uint64_t frames = 0;
    };
    Profile profile() const;
    // Sets a setting from text as a scene file would take it (JSON; other text is a string); false,
    // with the problem in `error`, when the field is unknown or the value does not fit.
    bool set_setting(Component& c, const std::string& field, const std::string& text, std::string& error);

    // Where a setting's editing widget was in the latest frame that drew the window, in pixels from the
    // top-left corner of the screen; none when it was not drawn (its component folded, the window shut).
    std::optional<Rect> field_rect(const Component& c, std::string_view field) const;

private:
    struct Spot {
        Ref<Component> component;
        const FieldInfo* field = nullptr;
        Rect rect;
    };
    void draw();
    void draw_object(GameObject& o);
    void draw_component(Component& c, const std::string& id, bool open_now);
    World& world_;
    bool open_ = false;
    std::vector<Ref<GameObject>> reveal_;  // the object to reveal, then its ancestors
    std::string reveal_type_;              // empty: every component
    std::string reveal_field_;             // empty: the component's top
    bool was_profiling_ = false;
    std::vector<Spot> spots_;  // the settings' widgets of the latest frame drawn
};

}  // namespace tg

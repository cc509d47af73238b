#pragma once
// Scenario events over light vehicles on a real physics world: a scene controller, events on their
// own objects, trigger volumes, and probes that record what the events hand on.
#include <string>
#include <vector>

#include "game/core/game_scene.h"
#include "game/events/Event_Controller_CS.h"
#include "game/events/Message_Display.h"
#include "game/events/Trigger_Collider_CS.h"
#include "game/events/event_messages.h"
#include "platform/physics/collider.h"

namespace tg {

// A message line that records what it is handed.
struct Message_Probe : Message_Display {
    std::vector<std::string> got;
    void Receive_Text(const std::string& text, Color, float) override { got.push_back(text); }
};

// Stands in on a driver's object for the settings changes that reach it.
struct Change_Probe : Component {
    std::vector<Ref<Event_Controller_CS>> got;
    void Change_AI_Settings(Event_Controller_CS* e) { got.emplace_back(e); }
};

namespace testing {

struct EventScene {
    World world{{.seed = 1, .echo_log = false}};
    TestInput* input = nullptr;
    GameObject* text = nullptr;
    Message_Probe* messages = nullptr;

    EventScene() {
        input = &TestInput::install(world);
        world.begin_edit();
        make_controller(world);
        text = &world.create_object("Message_Text");
        messages = &text->add<Message_Probe>();
        world.end_edit();
    }

    // An event, built in an edit phase of its own unless the caller has one open.
    Event_Controller_CS& event(const std::string& name, int trigger, int action) {
        const bool own = world.is_playing();
        if (own) world.begin_edit();
        auto& e = world.create_object(name).add<Event_Controller_CS>();
        e.Trigger_Type = trigger;
        e.Event_Type = action;
        if (action == event_type::kMessage) {
            e.Event_Text = text;
            e.Event_Message = name;
        }
        if (own) world.end_edit();
        return e;
    }
    LightVehicle vehicle(LightVehicleOptions options, bool probe = false) {
        world.begin_edit();
        LightVehicle v = build_light_vehicle(world, options);
        if (v.ai) {
            v.ai->set_enabled(false);
            if (probe) v.ai->object().add<Change_Probe>();
        }
        world.end_edit();
        return v;
    }
    Trigger_Collider_CS& volume(const std::string& name, Vec3 at, Vec3 size) {
        world.begin_edit();
        GameObject& o = world.create_object(name);
        o.set_position(at);
        o.add<BoxCollider>().size = size;
        auto& t = o.add<Trigger_Collider_CS>();
        world.end_edit();
        return t;
    }
    void frame(int n = 1) { world.run_frames(n, 0.02f); }
};

inline Change_Probe* change_probe(const LightVehicle& v) { return v.ai ? v.ai->object().get<Change_Probe>() : nullptr; }

}  // namespace testing
}  // namespace tg

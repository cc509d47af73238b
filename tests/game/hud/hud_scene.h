#pragma once
// A heads-up display over light vehicles: a main camera at the origin looking along +Z on a
// 1280 x 720 screen, a canvas with the scene's marker object and labels.
#include <string>

#include "game/core/game_scene.h"
#include "game/hud/UI_AIState_Control_CS.h"
#include "game/hud/UI_Canvas_Control_CS.h"
#include "game/hud/UI_PosMarker_Control_CS.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/ui/widgets.h"

namespace tg::testing {

struct HudScene {
    World world{{.seed = 1, .echo_log = false}};
    TestInput* input = nullptr;
    Camera* camera = nullptr;
    GameObject* canvas = nullptr;
    GameObject* marker = nullptr;

    HudScene() {
        input = &TestInput::install(world);
        world.subsystem<Renderer>().set_screen_size(1280, 720);
        world.begin_edit();
        make_controller(world);
        GameObject& cam = world.create_object("Main Camera");
        cam.set_tag("MainCamera");
        camera = &cam.add<Camera>();
        camera->field_of_view = 60;
        canvas = &world.create_object("HUD");
        canvas->add<Canvas>();
        marker = &world.create_object("Pos_Marker", canvas);
        marker->add<UIRect>().size = Vec2{24, 12};
        marker->add<Image>().raycast_target = false;
        marker->add<UI_PosMarker_Control_CS>();
        world.end_edit();
    }

    // A vehicle with the scene's marker; one with an AI keeps its driver switched off, so that the
    // test sets the state the display reads.
    LightVehicle vehicle(LightVehicleOptions options) {
        options.marker = "Pos_Marker";
        world.begin_edit();
        LightVehicle v = build_light_vehicle(world, options);
        if (v.ai) v.ai->set_enabled(false);
        world.end_edit();
        return v;
    }

    // The marker object that follows this vehicle, or nullptr.
    GameObject* marker_of(const LightVehicle& v) const {
        for (GameObject* m : canvas->children())
            if (auto* c = m->get<UI_PosMarker_Control_CS>();
                c && c->tank_prop() && c->tank_prop()->topScript.get() == v.id)
                return m;
        return nullptr;
    }
    Image* image_of(const LightVehicle& v) const {
        GameObject* m = marker_of(v);
        return m ? m->get<Image>() : nullptr;
    }
    void frame(int n = 1) { world.run_frames(n, 0.02f); }
};

}  // namespace tg::testing

#include "game/core/Tank_ID_Control_CS.h"

#include <cmath>
#include <vector>

#include "game/ai/AI_CS.h"
#include "game/core/Game_Controller_CS.h"
#include "game/events/Event_Controller_CS.h"
#include "game/hud/UI_PosMarker_Control_CS.h"
#include "platform/world/world.h"
#include "platform/input/input.h"
#include "platform/scene/scene_loader.h"

namespace tg {

Tank_ID_Control_CS::EventSettings Tank_ID_Control_CS::Read_Event(const Event_Controller_CS& e) {
    EventSettings s;
    s.Tank_ID = e.Tank_ID;
    s.Relationship = e.Relationship;
    s.ReSpawn_Times = e.ReSpawn_Times;
    s.Attack_Multiplier = e.Attack_Multiplier;
    s.Input_Type = e.Input_Type;
    s.Turn_Type = e.Turn_Type;
    s.OverWrite_Flag = e.OverWrite_Flag;
    s.WayPoint_Pack = e.WayPoint_Pack;
    s.Patrol_Type = e.Patrol_Type;
    s.Follow_Target = e.Follow_Target;
    s.No_Attack = e.No_Attack;
    s.Visibility_Radius = e.Visibility_Radius;
    s.Approach_Distance = e.Approach_Distance;
    s.OpenFire_Distance = e.OpenFire_Distance;
    s.Lost_Count = e.Lost_Count;
    s.Face_Enemy = e.Face_Enemy;
    s.Face_Offest_Angle = e.Face_Offest_Angle;
    s.AI_State_Text = e.AI_State_Text;
    s.Tank_Name = e.Tank_Name;
    s.ReSpawn_Interval = e.ReSpawn_Interval;
    s.Remove_Time = e.Remove_Time;
    return s;
}

void Tank_ID_Control_CS::Take_Event_Settings(const EventSettings& s) {
    Tank_ID = s.Tank_ID;
    Relationship = s.Relationship;
    ReSpawn_Times = s.ReSpawn_Times;
    Attack_Multiplier = s.Attack_Multiplier;
    Input_Type = s.Input_Type;
    Turn_Type = s.Turn_Type;
    if (!s.OverWrite_Flag) return;
    WayPoint_Pack = s.WayPoint_Pack;
    Patrol_Type = s.Patrol_Type;
    Follow_Target = s.Follow_Target;
    No_Attack = s.No_Attack;
    Visibility_Radius = s.Visibility_Radius;
    Approach_Distance = s.Approach_Distance;
    OpenFire_Distance = s.OpenFire_Distance;
    Lost_Count = s.Lost_Count;
    Face_Enemy = s.Face_Enemy;
    Face_Offest_Angle = s.Face_Offest_Angle;
    AI_State_Text = s.AI_State_Text;
    Tank_Name = s.Tank_Name;
    ReSpawn_Interval = s.ReSpawn_Interval;
    Remove_Time = s.Remove_Time;
}

GameObject& Tank_ID_Control_CS::Root() const { return object().root(); }

Game_Controller_CS* Tank_ID_Control_CS::controller() const { return controllerScript.get(); }

void Tank_ID_Control_CS::on_create() {
    thisTransform = &object();
    if (auto* event = object().get_in_parent<Event_Controller_CS>()) {
        eventScript = event;
        hasEvent = true;
        eventSettings = Read_Event(*event);
    } else {
        object().detach_to_root(true);
    }
}

void Tank_ID_Control_CS::Check_Ranges() {
    if (Relationship != 0 && Relationship != 1) {
        world().log().warning("Tank_ID_Control_CS on '" + object().path() + "': Relationship " +
                              std::to_string(Relationship) +
                              " is neither 0 (friendly) nor 1 (hostile); the vehicle counts as hostile.");
        Relationship = 1;
    }
    if (Tank_ID < 0 || Tank_ID >= Game_Controller_CS::kSlotCount)
        world().log().warning("Tank_ID_Control_CS on '" + object().path() + "': Tank_ID " + std::to_string(Tank_ID) +
                              " is outside 0 to 10; the vehicle takes the lowest free ID.");
}

void Tank_ID_Control_CS::on_start() {
    if (Event_Controller_CS* event = object().get_in_parent<Event_Controller_CS>()) {
        Take_Event_Settings(Read_Event(*event));
    } else if (hasEvent) {
        // The spawning event removed itself before this vehicle started: what it gave at creation.
        Take_Event_Settings(eventSettings);
    }
    Check_Ranges();
    Set_Tag();
    if (GameObject* gc = world().find_with_tag("GameController")) controllerScript = gc->get<Game_Controller_CS>();
    if (Game_Controller_CS* gc = controllerScript.get())
        gc->Receive_ID(*this);
    else
        world().log().error("There is no 'Game_Controller' in the scene.");
    if (!Marker_Name.empty()) {
        if (GameObject* marker = world().find(Marker_Name)) {
            auto* script = marker->get<UI_PosMarker_Control_CS>();
            if (!script) script = &marker->add<UI_PosMarker_Control_CS>();
            script->Create_PosMarker(Stored_TankProp);
        } else {
            world().log().warning(Marker_Name + " cannot be found in the scene.");
        }
    }
    Send_Settings();
}

void Tank_ID_Control_CS::Set_Tag() { Root().set_tag(Relationship == 0 ? "Player" : "Untagged"); }

void Tank_ID_Control_CS::Send_Settings() {
    if (object().get_in_children<AI_CS>())
        Input_Type = 10;
    else if (Input_Type == 10)
        Input_Type = 4;
    GameObject& top = object();
    world().broadcast(top, "Set_Input_Type", Input_Type);
    if (Input_Type == 0 || Input_Type == 1 || Input_Type == 5) world().broadcast(top, "Set_Turn_Type", Turn_Type);
    world().broadcast(top, "Set_Tank_ID", Tank_ID);
    world().broadcast(top, "Receive_Current_ID", currentID);
}

void Tank_ID_Control_CS::Receive_Current_ID(int id) {
    currentID = id;
    Is_Current = id == Tank_ID;
}

void Tank_ID_Control_CS::on_update() {
    if (!Is_Current || !ReSpawn_Flag || ReSpawn_Times <= 0) return;
    if (world().subsystem<Input>().get_key_down(Key::Return)) ReSpawn();
}

void Tank_ID_Control_CS::ReSpawn() {
    // The loader reports why a path is refused (outside the content folders, missing, not a template);
    // the vehicle then stops trying.
    GameObject* prefab = Prefab_Path.empty() ? nullptr : load_template(world(), Prefab_Path);
    if (!prefab) {
        ReSpawn_Flag = false;
        return;
    }
    --ReSpawn_Times;
    GameObject& top = object();
    const std::vector<Ref<GameObject>> old(top.children().begin(), top.children().end());
    for (const auto& child : old)
        if (GameObject* c = child.get()) world().destroy_now(*c);
    if (top.child_count() != 0) return;
    Set_Tag();
    GameObject& instance = world().instantiate(*prefab, top.position(), top.rotation());
    const int count = instance.child_count();
    for (int i = 0; i < count; ++i)
        if (GameObject* c = instance.child(0)) c->set_parent(&top, true);
    world().destroy_now(instance);
    Send_Settings();
    if (Game_Controller_CS* gc = controllerScript.get()) gc->ReSpawn_ReSetting(Stored_TankProp);
}

void Tank_ID_Control_CS::MainBodyBroken_Linkage() {
    Root().set_tag("Finish");
    if (Input_Type != 10) return;
    if (ReSpawn_Flag && ReSpawn_Times > 0) {
        start_routine("Auto_ReSpawn");
    } else if (!(std::isinf(Remove_Time) && Remove_Time > 0)) {
        start_routine("Remove_Tank", Payload(Remove_Time));
    }
}

Routine Tank_ID_Control_CS::Auto_ReSpawn() {
    if (std::isnan(ReSpawn_Interval)) {
        world().log().error("Tank_ID_Control_CS on '" + object().path() +
                            "': ReSpawn_Interval is not a number; the vehicle does not respawn.");
        co_return;
    }
    co_await wait_seconds(ReSpawn_Interval);
    ReSpawn();
}

Routine Tank_ID_Control_CS::Remove_Tank(float count) {
    if (std::isnan(count)) {
        world().log().error("Tank_ID_Control_CS on '" + object().path() +
                            "': the removal time is not a number; the vehicle stays.");
        co_return;
    }
    co_await wait_seconds(count);
    // Without a controller there is no registry to keep the vehicle for.
    Game_Controller_CS* gc = controllerScript.get();
    if (!gc || gc->Remove_Tank(Stored_TankProp)) world().destroy(object());
}

TG_COMPONENT(Tank_ID_Control_CS, "Tank_ID_Control_CS") {
    using T = Tank_ID_Control_CS;
    t.field("Tank_ID", &T::Tank_ID);
    t.field("Relationship", &T::Relationship);
    t.field("ReSpawn_Times", &T::ReSpawn_Times);
    t.field("Attack_Multiplier", &T::Attack_Multiplier);
    t.field("Input_Type", &T::Input_Type);
    t.field("Turn_Type", &T::Turn_Type);
    t.field("Marker_Name", &T::Marker_Name);
    t.field("ReSpawn_Flag", &T::ReSpawn_Flag);
    t.field("Prefab_Path", &T::Prefab_Path);
    t.field("WayPoint_Pack", &T::WayPoint_Pack);
    t.field("Patrol_Type", &T::Patrol_Type);
    t.field("Follow_Target", &T::Follow_Target);
    t.field("No_Attack", &T::No_Attack);
    t.field("Visibility_Radius", &T::Visibility_Radius);
    t.field("Approach_Distance", &T::Approach_Distance);
    t.field("OpenFire_Distance", &T::OpenFire_Distance);
    t.field("Lost_Count", &T::Lost_Count);
    t.field("Face_Enemy", &T::Face_Enemy);
    t.field("Face_Offest_Angle", &T::Face_Offest_Angle);
    t.field("AI_State_Text", &T::AI_State_Text);
    t.field("Tank_Name", &T::Tank_Name);
    t.field("ReSpawn_Interval", &T::ReSpawn_Interval);
    t.field("Remove_Time", &T::Remove_Time);
    t.handler<&T::Receive_Current_ID>("Receive_Current_ID");
    t.handler<&T::MainBodyBroken_Linkage>("MainBodyBroken_Linkage");
    t.handler<&T::Auto_ReSpawn>("Auto_ReSpawn");
    t.handler<&T::Remove_Tank>("Remove_Tank");
}

}  // namespace tg

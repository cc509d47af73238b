/*
 * Carries a vehicle's identity through its life: settings, registration, selection, respawn and
 * removal. Creation notes the spawning event's settings; start applies them, registers with the
 * scene controller and broadcasts the result to the vehicle's parts. When the main body breaks, a
 * computer-driven vehicle respawns or is removed after a wait, while a player's vehicle respawns
 * on a key press. The top object and this component outlast a respawn, which replaces only the
 * children, so the slot and the shared record stay valid.
 */
#include "game/core/Tank_ID_Control_CS.h"

#include <cmath>
#include <vector>

#include "game/core/Computer_Driver.h"
#include "game/core/Game_Controller_CS.h"
#include "game/core/Pos_Marker.h"
#include "game/core/game_messages.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/input/input.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {

// Without overwrite only the Identity_Settings part is copied, and the vehicle keeps its own
// values for the rest.
void Tank_ID_Control_CS::Take_Event_Settings(const Vehicle_Settings& s, bool overwrite) {
    if (overwrite)
        static_cast<Vehicle_Settings&>(*this) = s;
    else
        static_cast<Identity_Settings&>(*this) = s;
}

GameObject& Tank_ID_Control_CS::Root() const { return object().root(); }

Game_Controller_CS* Tank_ID_Control_CS::controller() const { return controllerScript.get(); }

void Tank_ID_Control_CS::on_create() {
    if (auto* event = object().get_in_parent<Vehicle_Event>()) {
        eventScript = event;
        hasEvent = true;
        eventSettings = *event;
        eventOverWrite = event->OverWrite_Flag;
    } else {
        // As a root of its own, the vehicle's tag marks it alone; Set_Tag and the hull-broken
        // handler both write to the root.
        object().detach_to_root(true);
    }
}

// Relationship is corrected here because the tag and the choice of list depend on it. An
// out-of-range Tank_ID is only reported; Receive_ID replaces it.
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

// The order matters. Settings come first, since the range check, tag and registration read them.
// Registration may change Tank_ID and fills Stored_TankProp, which the marker is handed, so the
// marker and the final broadcast must follow it.
void Tank_ID_Control_CS::on_start() {
    if (Vehicle_Event* event = object().get_in_parent<Vehicle_Event>()) {
        Take_Event_Settings(*event, event->OverWrite_Flag);
    } else if (hasEvent) {
        // The spawning event removed itself before this vehicle started: what it gave at creation.
        Take_Event_Settings(eventSettings, eventOverWrite);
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
            auto* script = marker->get<Pos_Marker>();
            if (!script)
                if (const ComponentType* type = find_component_type(Pos_Marker::kComponentName))
                    script = dynamic_cast<Pos_Marker*>(marker->add_component(*type));
            if (script) script->Create_PosMarker(Stored_TankProp);
        } else {
            world().log().warning(Marker_Name + " cannot be found in the scene.");
        }
    }
    Send_Settings();
}

void Tank_ID_Control_CS::Set_Tag() { Root().set_tag(Relationship == 0 ? "Player" : "Untagged"); }

// Runs at start and after each respawn, because newly made parts have received none of these
// values. The input type follows the tree: a computer driver forces kAI, and a vehicle left at kAI
// without one falls back to the mouse.
void Tank_ID_Control_CS::Send_Settings() {
    if (object().get_in_children<Computer_Driver>())
        Input_Type = input_type::kAI;
    else if (Input_Type == input_type::kAI)
        Input_Type = input_type::kMouse;
    GameObject& top = object();
    world().broadcast(top, msg::Set_Input_Type, Input_Type);
    if (uses_turn_type(Input_Type)) world().broadcast(top, msg::Set_Turn_Type, Turn_Type);
    world().broadcast(top, msg::Set_Tank_ID, Tank_ID);
    world().broadcast(top, msg::Receive_Current_ID, currentID);
}

void Tank_ID_Control_CS::Receive_Current_ID(int id) {
    currentID = id;
    Is_Current = id == Tank_ID;
}

void Tank_ID_Control_CS::on_update() {
    if (!Is_Current || !ReSpawn_Flag || ReSpawn_Times <= 0) return;
    if (world().subsystem<Input>().get_key_down(Key::Return)) ReSpawn();
}

// Swaps the vehicle's children for those of a fresh instance. The template is loaded before
// anything is destroyed, so a failed load leaves the old parts in place and uses up no respawn.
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
    // Copied first, because destroying a child changes the list being walked.
    const std::vector<Ref<GameObject>> old(top.children().begin(), top.children().end());
    for (const auto& child : old)
        if (GameObject* c = child.get()) world().destroy_now(*c);
    if (top.child_count() != 0) return;
    // Replaces the "Finish" tag, so that the controller's target search considers this vehicle
    // again.
    Set_Tag();
    GameObject& instance = world().instantiate(*prefab, top.position(), top.rotation());
    // The count is taken once, as the loop shrinks the list. Each move brings the next child to
    // index 0: from A, B, C it takes A, then B, then C.
    const int count = instance.child_count();
    for (int i = 0; i < count; ++i)
        if (GameObject* c = instance.child(0)) c->set_parent(&top, true);
    // Only the emptied top object of the instance is left to destroy.
    world().destroy_now(instance);
    Send_Settings();
    // Must follow the move of the children, as the controller searches this vehicle's tree for the
    // new hull and driver.
    if (Game_Controller_CS* gc = controllerScript.get()) gc->ReSpawn_ReSetting(Stored_TankProp);
}

// The tag takes the wreck out of target selection. A player's vehicle stops there and waits for
// the key in on_update. A computer-driven one respawns while it has respawns left, and is
// otherwise removed after Remove_Time; positive infinity keeps the wreck.
void Tank_ID_Control_CS::MainBodyBroken_Linkage() {
    Root().set_tag("Finish");
    if (Input_Type != input_type::kAI) return;
    if (ReSpawn_Flag && ReSpawn_Times > 0) {
        start_routine(msg::Auto_ReSpawn);
    } else if (!(std::isinf(Remove_Time) && Remove_Time > 0)) {
        start_routine(msg::Remove_Tank, Remove_Time);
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
    // A false result means this vehicle was the selected one and no other slot is occupied, so the
    // wreck stays in the scene.
    if (!gc || gc->Remove_Tank(Stored_TankProp)) world().destroy(object());
}

TG_COMPONENT(Tank_ID_Control_CS, "Tank_ID_Control_CS") {
    using T = Tank_ID_Control_CS;
    identity_fields(t);
    t.field("Marker_Name", &T::Marker_Name);
    t.field("ReSpawn_Flag", &T::ReSpawn_Flag);
    t.field("Prefab_Path", &T::Prefab_Path);
    t.state("Is_Current", &T::Is_Current);
    t.private_state("currentID", &T::current_id);
    ai_settings_fields(t);
    respawn_fields(t);
    t.handler<&T::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&T::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
    // Both routines are registered as handlers because MainBodyBroken_Linkage starts them by
    // message.
    t.handler<&T::Auto_ReSpawn>(msg::Auto_ReSpawn);
    t.handler<&T::Remove_Tank>(msg::Remove_Tank);
}

}  // namespace tg

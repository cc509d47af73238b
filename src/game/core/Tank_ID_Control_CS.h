#pragma once
// The identity of one vehicle, on its top object: ID, friend or foe, control scheme, respawn and removal
// settings, and the computer-control settings that the AI copies at its start. It registers the vehicle
// with the scene controller and tells every component of the vehicle its settings by messages.
#include <string>

#include "game/core/TankProp.h"
#include "game/core/Vehicle_Settings.h"
#include "platform/math/mathf.h"
#include "platform/world/component.h"

namespace tg {

class Game_Controller_CS;

class Tank_ID_Control_CS : public Component, public Vehicle_Settings {
public:
    // Identity and behaviour besides the shared settings
    std::string Marker_Name = "Pos_Marker";
    bool ReSpawn_Flag = false;
    std::string Prefab_Path;

    // Public state
    TankPropPtr Stored_TankProp;
    bool Is_Current = false;

    void on_create() override;
    void on_start() override;
    void on_update() override;

    // Message handlers
    void Receive_Current_ID(int id);
    void MainBodyBroken_Linkage();

    // Stepped routines, also started by name.
    Routine Auto_ReSpawn();
    Routine Remove_Tank(float count);

    void Set_Tag();
    void Send_Settings();
    void ReSpawn();

    int current_id() const { return currentID; }
    Game_Controller_CS* controller() const;

private:
    // The settings a vehicle takes from the scenario event it was placed under or spawned by. They are
    // read at creation as well as at start: a spawning event removes itself right after spawning, and
    // whatever was read while it still existed stands in for it at start.
    void Take_Event_Settings(const Vehicle_Settings& s, bool overwrite);
    void Check_Ranges();
    GameObject& Root() const;

    Ref<Game_Controller_CS> controllerScript;
    int currentID = 1;
    Ref<Vehicle_Event> eventScript;
    bool hasEvent = false;
    Vehicle_Settings eventSettings;
    bool eventOverWrite = true;
};

}  // namespace tg

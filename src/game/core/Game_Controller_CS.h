#pragma once
// The one scene-wide controller: global time and physics settings, the slot table of the vehicles the
// player can operate, the friend and foe lists, periodic target assignment for computer-driven
// vehicles, vehicle selection, game speed and scene reload keys.
#include <vector>

#include "game/core/TankProp.h"
#include "platform/world/component.h"

namespace tg {

class Current_ID_Receiver;

class Game_Controller_CS : public Component {
public:
    // Settings
    float Assign_Frequency = 3;
    float Time_Scale = 1;
    float Gravity = -9.81f;
    float Fixed_TimeStep = 0.02f;
    Ref<Current_ID_Receiver> RC_Cam_Script;  // the remote camera
    // Index = vehicle ID. Public, but replaced by eleven empty slots at creation, so scene content
    // can never pre-fill it.
    std::vector<Ref<Tank_ID_Control_CS>> Operable_Tanks;

    static constexpr int kSlotCount = 11;

    void on_create() override;
    void on_update() override;

    // Gives the vehicle a slot (it may change topScript.Tank_ID) and registers its record.
    void Receive_ID(Tank_ID_Control_CS& topScript);
    // After a respawn: refreshes the record's hull and AI and brings the next assignment pass forward.
    void ReSpawn_ReSetting(const TankPropPtr& storedTankProp);
    // Frees the vehicle's slot and record; false when the caller must keep the vehicle in the scene
    // because it was current and nothing else can be selected.
    bool Remove_Tank(const TankPropPtr& storedTankProp);
    void Set_TimeScale(float value);
    void Cast_Current_ID(int tempID);

    // Read access for the display and for tests.
    int current_id() const { return currentID; }
    float current_time_scale() const { return currentTimeScale; }
    float assign_count() const { return assignCount; }
    const std::vector<TankPropPtr>& friendly_tanks() const { return friendlyTanks; }
    const std::vector<TankPropPtr>& hostile_tanks() const { return hostileTanks; }

private:
    void Store_Components(Tank_ID_Control_CS& topScript);
    void Assign_Target(const std::vector<TankPropPtr>& teamA, const std::vector<TankPropPtr>& teamB);
    void Refresh_Record(TankProp& prop) const;
    bool Slot_Occupied(int id) const;
    void Handle_Keys();
    std::vector<TankPropPtr>* List_For(int relationship);

    std::vector<TankPropPtr> friendlyTanks;
    std::vector<TankPropPtr> hostileTanks;
    float assignCount = 0;
    float currentTimeScale = 1;
    int currentID = 1;
};

}  // namespace tg

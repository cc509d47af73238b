#pragma once
// The messages that travel through a vehicle's tree: its identity's settings, introductions between
// its components, and the end of its hull. Handlers register for these constants and senders send
// them, so a name is written once.
#include "game/vehicle/hull/Drive_Orders.h"
#include "platform/world/message.h"

namespace tg {

class Drive_Control_CS;
class MainBody_Setting_CS;

namespace msg {

// From the vehicle's identity, to every component below it.
TG_MESSAGE(Set_Input_Type, int);
TG_MESSAGE(Set_Turn_Type, int);
TG_MESSAGE(Set_Tank_ID, int);
TG_MESSAGE(Receive_Current_ID, int);

// Introductions: a component tells the others of the vehicle that it is there.
TG_MESSAGE(Get_AI, Ref<Drive_Orders>);
TG_MESSAGE(Get_Drive_Control, Ref<Drive_Control_CS>);
TG_MESSAGE(Get_MainScript, Ref<MainBody_Setting_CS>);

// The hull is destroyed.
TG_MESSAGE(MainBodyBroken_Linkage, void);
// A turret is destroyed, down its tree: its traverse, elevation, firing and recoil stop and remove
// themselves, the look-at point moves to the hull, the gun sight hands the view back and goes.
TG_MESSAGE(TurretBroken_Linkage, void);
// The computer driver took a target (its hull) or dropped it: the turret locks on or lets go.
TG_MESSAGE(AI_Set_Lock_On, Ref<GameObject>);
TG_MESSAGE(AI_Reset_Lock_On, void);

}  // namespace msg
}  // namespace tg

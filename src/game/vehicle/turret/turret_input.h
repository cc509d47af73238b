#pragma once
// The turret, the gun's elevation and the firing each read the player's controls in their frame
// update through one routine per input scheme; which routine serves which scheme is said once here.
#include "game/vehicle/hull/vehicle_codes.h"

namespace tg {

// A component's input routines by scheme; a scheme left empty is not read in the frame update.
template <class T>
struct Frame_Input_Routines {
    void (T::*keyboard)() = nullptr;
    void (T::*stick)() = nullptr;  // the stick alone and the stick with triggers
    void (T::*trigger)() = nullptr;
    void (T::*mouse)() = nullptr;  // the mouse and the easy mouse
    void (T::*ai)() = nullptr;
};

template <class T>
void read_frame_input(T& component, int inputType, const Frame_Input_Routines<T>& routines) {
    void (T::*routine)() = nullptr;
    switch (inputType) {
        case input_type::kKeyboard: routine = routines.keyboard; break;
        case input_type::kStick:
        case input_type::kStickAndTrigger: routine = routines.stick; break;
        case input_type::kTrigger: routine = routines.trigger; break;
        case input_type::kMouse:
        case input_type::kEasyMouse: routine = routines.mouse; break;
        case input_type::kAI: routine = routines.ai; break;
        default: break;
    }
    if (routine) (component.*routine)();
}

}  // namespace tg

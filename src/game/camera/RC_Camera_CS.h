#pragma once
// The remote camera that watches the current vehicle from fixed spots. The scene controller tells it
// the current vehicle ID.
#include "game/core/Current_ID_Receiver.h"

namespace tg {

class RC_Camera_CS : public Current_ID_Receiver {
public:
    int Input_Type = 4;
    float FOV = 20;
    float Horizontal_Speed = 1;
    float Vertical_Speed = 1;
    float Zoom_Speed = 0.3f;
    float Min_FOV = 1;
    float Max_FOV = 50;
    Ref<GameObject> Position_Pack;

    // Called by the scene controller right after it has broadcast a new current vehicle ID.
    void Receive_Current_ID(int id) override;
    int current_id() const { return currentID; }

private:
    int currentID = 1;
};

}  // namespace tg

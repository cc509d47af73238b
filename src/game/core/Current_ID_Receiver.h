#pragma once
// A component outside every vehicle that the scene controller tells the current vehicle ID whenever
// it changes (the remote camera, in the camera module above this one).
#include "platform/world/component.h"

namespace tg {

class Current_ID_Receiver : public Component {
public:
    virtual void Receive_Current_ID(int id) = 0;
};

TG_COMPONENT_INTERFACE(Current_ID_Receiver);

}  // namespace tg

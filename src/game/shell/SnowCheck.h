#pragma once
// The delivery point of the snow job: when the car "P45" drives in, the on-screen controls pass from
// the truck to the car three seconds later and the next stop opens.
#include "platform/world/component.h"

namespace tg {

class SnowCheck : public Component {
public:
    Ref<GameObject> truck;
    Ref<GameObject> snowinroad;
    Ref<GameObject> doorbutton;
    Ref<GameObject> carcontrol;
    Ref<GameObject> truckcontrol;
    Ref<GameObject> nextstop;
    Ref<GameObject> truck2;

    void on_trigger_enter(Collider& other) override;
    Routine fader();
};

}  // namespace tg

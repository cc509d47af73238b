#pragma once
// Turns a turret authored flat (the turret base, cannon bases and barrel bases side by side under the
// turret object) into its working hierarchy at the start of play: barrels under their cannon bases,
// cannon bases under the turret base. Then it tells the turret's components with Complete_Turret. A
// child turret (mounted on another turret) also moves itself under its parent turret's base in its
// first frame.
#include "platform/world/component.h"

namespace tg {

class Turret_Finishing_CS : public Component {
public:
    bool Child_Flag = false;
    Ref<GameObject> Parent_Transform;  // child turret only: the parent turret's turret object

    void on_start() override;
    void on_update() override;

private:
    void Single_Barrel();
    void Multiple_Barrels();
    void Finish();
    void Error();

    Ref<GameObject> turretBase, cannonBase, barrelBase;
    Ref<GameObject> thisTransform;
    bool finished = false;
};

}  // namespace tg

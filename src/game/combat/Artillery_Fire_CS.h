#pragma once
// An off-map artillery battery on any scene object. An order drops a number of high-explosive shells,
// volley after volley at random intervals, from a fixed height over random spots around the target's
// position as it was when the order came. One barrage at a time; orders during one are dropped.
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class Artillery_Fire_CS : public Component {
public:
    // The shortest wait between volleys that is honoured: a zero interval would make every frame's
    // volley endless, so shorter settings fire one volley per frame at most this often.
    static constexpr float kMinInterval = 1e-3f;

    float Interval_Min = 0;
    float Interval_Max = 0;
    float Radius = 0;
    float Height = 0;
    float Mass = 0;
    float Delete_Time = 0;
    float Explosion_Force = 0;
    float Explosion_Radius = 0;
    Ref<GameObject> Explosion_Object;  // an object template

    void Fire(GameObject* targetTransform, int num);
    bool is_firing() const { return isFiring; }
    int shells_fired() const { return shellsFired; }

    Routine Create_Shells(Vec3 targetPos, int totalNum);

private:
    float Next_Interval();
    void Create_Shell(Vec3 targetPos);

    bool isFiring = false;
    int shellsFired = 0;  // over the battery's life, for tests and diagnostics
};

}  // namespace tg

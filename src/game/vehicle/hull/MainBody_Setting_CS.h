#pragma once
// The hull's settings: the collision rules between the vehicle layers, the tuning of the hull's rigid
// body, the introduction to the hull's components, the optional soft first landing, and whether the
// hull is on screen (which the purely visual running gear reads to skip its work).
#include <memory>

#include "platform/world/component.h"
#include "platform/world/mesh.h"

namespace tg {

class MainBody_Setting_CS : public Component {
public:
    // Construction data of the hull; nothing reads these at play time. The hull's materials are
    // chosen by the building tools and are not kept here.
    float Body_Mass = 2000;
    MeshPtr Body_Mesh;
    int Materials_Num = 1;
    MeshPtr Collider_Mesh;
    MeshPtr Sub_Collider_Mesh;
    float Durability = 150000;
    int Turret_Number = 1;

    int SIC = 14;
    bool Soft_Landing_Flag = false;
    float Landing_Drag = 20;
    float Landing_Time = 1.5f;
    float AI_Upper_Offset = 1.5f;
    float AI_Lower_Offset = 0.3f;

    // Public state
    bool Visible_Flag = false;

    void on_create() override;
    void on_became_visible() override { Visible_Flag = true; }
    void on_became_invisible() override { Visible_Flag = false; }

    Routine Soft_Landing();
    // Sets the scene-wide collision matrix among the vehicle layers; the same every time.
    static void Layer_Collision_Settings(World& world);
};

}  // namespace tg

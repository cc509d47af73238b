#pragma once
// The block walls of the scenery. Wall_Builder_CS keeps the parameters of a wall or stack of blocks,
// which the building tools generate below its object; it stays at play time and only takes its own
// object as the blocks' parent. Wall_Builder_Finishing_CS gives a generated block its rigid body when
// play begins and then removes itself.
#include "platform/math/vec.h"
#include "platform/physics/collider.h"
#include "platform/render/material.h"
#include "platform/world/component.h"
#include "platform/world/mesh.h"

namespace tg {

class Wall_Builder_CS : public Component {
public:
    // Layouts of Type: 0 a row along X, 1 a wall in X and Y, 2 a floor in X and Z, 3 a stack in all three.
    int Type = 3;
    int X_Number = 5;
    int Y_Number = 5;
    int Z_Number = 5;
    float X_Spacing = 0.8f;
    float Y_Spacing = 0.5f;
    float Z_Spacing = 0.8f;
    Vec3 Scale{0.5f, 0.5f, 0.5f};
    float Block_Mass = 20;
    MeshPtr Block_Mesh;
    MaterialPtr Block_Material;
    MeshPtr Collider_Mesh;
    PhysicsMaterial Collider_Material;
    bool Convex = true;
    Ref<GameObject> Parent_Transform;

    void on_enable() override;

private:
    bool initialized = false;
};

class Wall_Builder_Finishing_CS : public Component {
public:
    float Mass = 10;

    void Set_Mass(float mass) { Mass = mass; }
    void on_enable() override;
};

}  // namespace tg

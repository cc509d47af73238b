#pragma once
// The construction records of the running gear: one component per kind of assembly (road wheels on
// their arms, bogies, sprocket and idler, support rollers, steered axles, swinging weights, the track
// belt), kept on the object under which the building tools generate that assembly. At play time each
// record removes itself right after its creation; only a track belt in static-conversion mode stays
// and holds the hull while the physical belt settles on the wheels.
//
// Records whose assemblies use the running gear frame keep their object's local Z angle at 90 degrees:
// in that frame X points up, Y to the vehicle's left and Z forward, so that the wheels' local Y
// position tells the side and their local X position tells the height.
#include "platform/math/vec.h"
#include "platform/physics/collider.h"
#include "platform/render/material.h"
#include "platform/world/component.h"
#include "platform/world/mesh.h"

namespace tg {

// A box given by its centre and size.
struct Box_Info {
    Vec3 center;
    Vec3 size{1, 1, 1};
    static void describe(Fields<Box_Info>& f) {
        f.field("center", &Box_Info::center);
        f.field("size", &Box_Info::size);
    }
};

// Removes the record at its creation in a running game.
class Construction_Record : public Component {
public:
    void on_create() override;
};

// A record whose object must keep the running gear frame (local Z angle 90) while it exists.
class Aligned_Construction_Record : public Construction_Record {
public:
    void on_update() override;
};

// The settings of the physical wheels a record generates, read by the drive, the grow-to-size
// component and the damage model of each wheel. Records set their own defaults where they differ.
class Wheel_Record : public Aligned_Construction_Record {
public:
    float Wheel_Mass = 30;
    float Wheel_Radius = 0.3f;
    bool Drive_Wheel = true;
    bool Wheel_Resize = false;
    float ScaleDown_Size = 0.5f;
    float Return_Speed = 0.05f;
    float Wheel_Durability = 55000;
};

// A wheel record whose wheels take their collider material, look and loose colliders by these names.
class Rolling_Wheel_Record : public Wheel_Record {
public:
    PhysicsMaterial Collider_Material;
    MeshPtr Wheel_Mesh;
    MaterialPtr Wheel_Material;
    MeshPtr Collider_Mesh;
    MeshPtr Collider_Mesh_Sub;
};

class Create_RoadWheel_CS : public Rolling_Wheel_Record {
public:
    bool Fit_ST_Flag = false;
    float Sus_Distance = 2.06f;
    int Num = 6;
    float Spacing = 0.88f;
    float Sus_Length = 0.5f;
    float Sus_Angle = 0;
    float Sus_Anchor = 0;
    float Sus_Mass = 30;
    float Sus_Spring = 900;
    float Sus_Damper = 20;
    float Sus_Target = 30;
    float Sus_Forward_Limit = 30;
    float Sus_Backward_Limit = 30;
    MeshPtr Sus_L_Mesh;
    MeshPtr Sus_R_Mesh;
    MaterialPtr Sus_L_Material;
    MaterialPtr Sus_R_Material;
    float Reinforce_Radius = 0.5f;
    float Wheel_Distance = 2.7f;
    bool RealTime_Flag = true;
};

class Create_RoadWheel_Type89_CS : public Wheel_Record {
public:
    bool Fit_ST_Flag = false;
    float Distance = 1.78f;
    float Spring = 400000;
    int ParentArm_Num = 2;
    float ParentArm_Spacing = 1.6f;
    float ParentArm_Offset_Y = 0;
    float ParentArm_AngleLimit = 25;
    float ParentArm_Mass = 20;
    MeshPtr ParentArm_L_Mesh;
    MeshPtr ParentArm_R_Mesh;
    MaterialPtr ParentArm_L_Material;
    MaterialPtr ParentArm_R_Material;
    int ChildArm_Num = 2;
    float ChildArm_Spacing = 0.8f;
    float ChildArm_Offset_Y = 0;
    float ChildArm_AngleLimit = 25;
    float ChildArm_Mass = 20;
    MeshPtr ChildArm_L_Mesh;
    MeshPtr ChildArm_R_Mesh;
    MaterialPtr ChildArm_L_Material;
    MaterialPtr ChildArm_R_Material;
    int Wheel_Num = 2;
    float Wheel_Spacing = 0.4f;
    float Wheel_Offset_Y = 0;
    PhysicsMaterial Wheel_Collider_Material;
    MeshPtr Wheel_Mesh;
    MaterialPtr Wheel_Material;
    MeshPtr Wheel_Collider_Mesh;
    bool RealTime_Flag = true;

    Create_RoadWheel_Type89_CS() {
        Wheel_Mass = 20;
        Wheel_Radius = 0.12f;
    }
};

class Create_SupportWheel_CS : public Rolling_Wheel_Record {
public:
    float Wheel_Distance = 2.7f;
    int Num = 3;
    float Spacing = 1.7f;
    bool Static_Flag = false;
    float Radius_Offset = 0;
    bool RealTime_Flag = false;

    Create_SupportWheel_CS() {
        Wheel_Mass = 20;
        Wheel_Radius = 0.21f;
    }
};

class Create_SteeredWheel_CS : public Construction_Record {
public:
    float Shaft_Mass = 300;
    MeshPtr Shaft_Mesh;
    MaterialPtr Shaft_Material;
    float Shaft_Collider_Radius = 0.5f;
    float Sus_Vertical_Range = 0.1f;
    float Sus_Vertical_Spring = 100000;
    float Sus_Vertical_Damper = 250;
    float Sus_Torsion_Range = 20;
    float Sus_Torsion_Spring = 100000;
    float Sus_Torsion_Damper = 250;
    float Sus_Anchor_Offset_Y = 0;
    float Sus_Anchor_Offset_Z = 0;
    float Hub_Distance = 1.4f;
    float Hub_Offset_Y = 0;
    float Hub_Offset_Z = 0;
    float Hub_Mass = 50;
    float Hub_Spring = 2000;
    MeshPtr Hub_Mesh_L;
    MeshPtr Hub_Mesh_R;
    MaterialPtr Hub_Material_L;
    MaterialPtr Hub_Material_R;
    float Hub_Anchor_Offset_X = 0;
    float Hub_Anchor_Offset_Z = 0;
    float Hub_Collider_Radius = 0.15f;
    float Wheel_Distance = 1.64f;
    float Wheel_Radius = 0.41f;
    PhysicsMaterial Wheel_Collider_Material;
    float Wheel_Offset_Y = 0;
    float Wheel_Offset_Z = 0;
    float Wheel_Mass = 50;
    MeshPtr Wheel_Mesh;
    MaterialPtr Wheel_Material;
    MeshPtr Wheel_Collider_Mesh;
    bool Steer_Flag = true;
    bool Reverse_Flag = false;
    float Max_Angle = 35;
    float Rotation_Speed = 45;
    bool Drive_Wheel = false;
    float Wheel_Durability = 30000;
};

class Create_SwingBall_CS : public Aligned_Construction_Record {
public:
    float Distance = 2.7f;
    int Num = 1;
    float Spacing = 1.7f;
    float Mass = 10;
    bool Gravity = false;
    float Radius = 0.1f;
    float Range = 0.3f;
    float Spring = 500;
    float Damper = 100;
    int Layer = 0;
    PhysicsMaterial Collider_Material;
};

// The sprocket and the idler at the ends of the belt share one layout; only some defaults differ.
class End_Wheel_Record : public Rolling_Wheel_Record {
public:
    bool Static_Flag = false;
    float Radius_Offset = 0;
    bool Invisible_Physics_Wheel = false;
    bool Arm_Flag = false;
    float Arm_Distance = 2.2f;
    float Arm_Length = 0.15f;
    float Arm_Angle = 60;
    MeshPtr Arm_L_Mesh;
    MeshPtr Arm_R_Mesh;
    MaterialPtr Arm_L_Material;
    MaterialPtr Arm_R_Material;
    float Wheel_Distance = 2.7f;

    End_Wheel_Record() {
        Wheel_Radius = 0.375f;
        Wheel_Resize = true;
        ScaleDown_Size = 0.7f;
    }
};

class Create_SprocketWheel_CS : public End_Wheel_Record {};

class Create_IdlerWheel_CS : public End_Wheel_Record {
public:
    Create_IdlerWheel_CS() {
        Arm_Distance = 2.11f;
        Arm_Length = 0.25f;
        Arm_Angle = 110;
        Wheel_Radius = 0.35f;
    }
};

class Create_TrackBelt_CS : public Aligned_Construction_Record {
public:
    bool Rear_Flag = false;
    int SelectedAngle = 3600;
    int Angle_Rear = 4500;
    int Number_Straight = 17;
    float Spacing = 0.3f;
    float Distance = 2.7f;
    float Track_Mass = 30;
    Box_Info Collider_Info{{0, -0.016f, 0}, {0.65f, 0.08f, 0.3f}};
    PhysicsMaterial Collider_Material;
    MeshPtr Track_R_Mesh;
    MeshPtr Track_L_Mesh;
    MaterialPtr Track_R_Material;
    MaterialPtr Track_L_Material;
    int SubJoint_Type = 1;
    float Reinforce_Radius = 0.3f;
    float Special_Offset = 0;
    float Track_Durability = 55000;
    float BreakForce = 5000;
    bool RealTime_Flag = true;
    bool Static_Flag = false;
    bool Prefab_Flag = false;

    // In a running game with Static_Flag set the record stays and holds the hull (see the .cpp).
    void on_create() override;
};

}  // namespace tg

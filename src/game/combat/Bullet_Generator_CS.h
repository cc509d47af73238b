#pragma once
// Makes the shells of one barrel. It sits at the muzzle with its forward axis along the bore; on each
// Fire_Linkage its barrel takes part in, it builds a complete shell object of the current type (AP or
// HE) from its settings and launches it. It also holds the current shell type, which the player of the
// current vehicle toggles with "v" and an AI sets once; the traverse and the elevation read the type
// and the muzzle speeds for their lead and ballistic angles.
#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/math/vec.h"
#include "platform/physics/collider.h"
#include "platform/render/material.h"
#include "platform/world/component.h"
#include "platform/world/mesh.h"

namespace tg {

class Drive_Orders;

class Bullet_Generator_CS : public Component {
public:
    // Armour-piercing shells
    MeshPtr Bullet_Mesh;
    MaterialPtr Bullet_Material;
    float Bullet_Mass = 5;
    float Bullet_Drag = 0.05f;
    PhysicsMaterial Bullet_PhysicMat;
    Vec3 Bullet_Scale{0.762f, 0.762f, 0.762f};
    float Bullet_Force = 250;
    Vec3 BoxCollider_Scale{1, 1, 1};
    float Delete_Time = 5;
    Ref<GameObject> MuzzleFire_Object;  // object templates
    Ref<GameObject> Impact_Object;
    Ref<GameObject> Ricochet_Object;
    bool Trail_Flag = false;
    MaterialPtr Trail_Material;
    float Trail_Start_Width = 0.01f;
    float Trail_End_Width = 0.2f;
    float Trail_Time = 0.1f;

    // High-explosive shells
    MeshPtr Bullet_Mesh_HE;
    MaterialPtr Bullet_Material_HE;
    float Bullet_Mass_HE = 5;
    float Bullet_Drag_HE = 0.05f;
    Vec3 Bullet_Scale_HE{0.762f, 0.762f, 0.762f};
    float Bullet_Force_HE = 250;
    Vec3 BoxCollider_Scale_HE{1, 1, 1};
    float Delete_Time_HE = 5;
    Ref<GameObject> MuzzleFire_Object_HE;
    float Explosion_Force = 60000;
    float Explosion_Radius = 20;
    Ref<GameObject> Explosion_Object;
    bool Trail_Flag_HE = false;
    MaterialPtr Trail_Material_HE;
    float Trail_Start_Width_HE = 0.01f;
    float Trail_End_Width_HE = 0.2f;
    float Trail_Time_HE = 0.1f;

    float Offset = 0.5f;
    bool Debug_Flag = false;
    int Bullet_Type = 0;  // 0 AP, 1 HE; any other value makes no shell

    void on_start() override;
    void on_update() override;

    // Message handlers
    void Fire_Linkage(int direction);
    void Set_Barrel_Type(int type) { barrelType = type; }
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void Get_AI(Ref<Drive_Orders> ai);

    // The muzzle speed of the current shell type; 0 for a type that makes no shell.
    float current_speed() const;

    // The shell this generator made last, while it lasts: who fired a shell is known where it is made.
    GameObject* last_shell() const { return lastShell.get(); }

    int barrel_type() const { return barrelType; }
    float attack_multiplier() const { return attackMultiplier; }
    bool is_current() const { return isCurrent; }

private:
    void Set_AP();
    void Set_HE();
    GameObject& Make_Shell(bool he);

    int barrelType = 0;
    float attackMultiplier = 1;
    Ref<GameObject> thisTransform;
    Ref<GameObject> lastShell;
    bool isCurrent = false;
    int myID = 0;
    int inputType = input_type::kMouse;
};

}  // namespace tg

#pragma once
// What the three construction records of a turret share: the visible and collision meshes, the
// materials and the part's placement, read by the building tools. At play time the records remove
// themselves as they are created; only the barrel's passes its barrel type on first.
#include <vector>

#include "platform/render/material.h"
#include "platform/world/component.h"
#include "platform/world/mesh.h"

namespace tg {

class Turret_Part_Record : public Component {
public:
    MeshPtr Part_Mesh;
    MeshPtr Collider_Mesh;
    MeshPtr Sub_Collider_Mesh;
    int Materials_Num = 1;
    std::vector<MaterialPtr> Materials;
    MaterialPtr Part_Material;
    float Offset_X = 0, Offset_Y = 0, Offset_Z = 0;
    float Durability = 130000;
    float Sub_Durability = 110000;
    float Trouble_Time = 20;
    Ref<GameObject> Trouble_Effect_Object;  // an object template

    Vec3 offset() const { return Vec3{Offset_X, Offset_Y, Offset_Z}; }

    void on_create() override;

    // The shared fields, for the records' own field tables.
    template <class T>
    static void describe_part(TypeBuilder<T>& t) {
        t.field("Part_Mesh", &Turret_Part_Record::Part_Mesh);
        t.field("Collider_Mesh", &Turret_Part_Record::Collider_Mesh);
        t.field("Sub_Collider_Mesh", &Turret_Part_Record::Sub_Collider_Mesh);
        t.field("Materials_Num", &Turret_Part_Record::Materials_Num);
        t.field("Materials", &Turret_Part_Record::Materials);
        t.field("Part_Material", &Turret_Part_Record::Part_Material);
        t.field("Offset_X", &Turret_Part_Record::Offset_X);
        t.field("Offset_Y", &Turret_Part_Record::Offset_Y);
        t.field("Offset_Z", &Turret_Part_Record::Offset_Z);
    }
    template <class T>
    static void describe_damage(TypeBuilder<T>& t) {
        t.field("Durability", &Turret_Part_Record::Durability);
        t.field("Sub_Durability", &Turret_Part_Record::Sub_Durability);
        t.field("Trouble_Time", &Turret_Part_Record::Trouble_Time);
        t.field("Trouble_Effect_Object", &Turret_Part_Record::Trouble_Effect_Object);
    }

protected:
    // Runs once at creation in a running game, before the record goes.
    virtual void on_play_created() {}
};

TG_COMPONENT_INTERFACE(Turret_Part_Record);

}  // namespace tg

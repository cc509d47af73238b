#pragma once
// Bends a belt mesh so that parts of it follow the road wheels up and down: the vertices listed for
// each anchor wheel move with that wheel's local X position (its height). The arrays are prepared by
// the building tools and stored with the vehicle.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/mesh.h"

namespace tg {

class MainBody_Setting_CS;

// A record holding one array of ints, so that a list of index lists can be stored.
struct IntArray {
    std::vector<int> intArray;
    static void describe(Fields<IntArray>& f) { f.field("intArray", &IntArray::intArray); }
};

class Track_Deform_CS : public Component {
public:
    int Anchor_Num = 0;
    std::vector<Ref<GameObject>> Anchor_Array;
    std::vector<float> Width_Array;
    std::vector<float> Height_Array;
    std::vector<float> Initial_Pos_Array;
    std::vector<Vec3> Initial_Vertices;
    std::vector<IntArray> Movable_Vertices_List;
    bool Is_Prepared = false;

    void on_enable() override;
    void on_update() override;

    // Message handler
    void Get_MainScript(Ref<MainBody_Setting_CS> script) { mainScript = script; }

    const MeshPtr& mesh() const { return thisMesh; }

private:
    MeshPtr thisMesh;
    Ref<MainBody_Setting_CS> mainScript;
    bool initialized = false;
};

}  // namespace tg

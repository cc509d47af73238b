#pragma once
// Bends a belt mesh so that parts of it follow the road wheels up and down: the vertices listed for
// each anchor wheel move with that wheel's local X position (its height). The arrays are prepared by
// the building tools (Prepare) and stored with the vehicle; a belt that reaches play unprepared is
// prepared from its pose when it is first enabled.
#include <vector>

#include "platform/world/component.h"
#include "platform/world/mesh.h"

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

    // Fills Initial_Vertices, Initial_Pos_Array and Movable_Vertices_List from the belt's mesh and the
    // anchors as they are placed now, and sets Is_Prepared. Each anchor owns the vertices inside its
    // guide box: Height_Array[i] tall and Width_Array[i] long in the belt's own frame (its Y and Z
    // axes, world units), centred on the anchor; a vertex inside several boxes goes to the anchor
    // whose centre is nearest along the belt, so that overlapping boxes do not lift it twice.
    // False, with a log line, when the mesh, an anchor or a box size is missing or unusable.
    bool Prepare();

    // Message handler
    void Get_MainScript(Ref<MainBody_Setting_CS> script) { mainScript = script; }

    const MeshPtr& mesh() const { return thisMesh; }

private:
    // The boxes of the prepared vertices that follow each anchor and of those that follow none, from
    // which the bent mesh's box is put together each frame.
    void cache_bounds();

    MeshPtr thisMesh;
    Ref<MainBody_Setting_CS> mainScript;
    bool initialized = false;
    // Each anchor's offset this frame, and those the mesh was last bent by.
    std::vector<float> offsets;
    std::vector<float> appliedOffsets;
    bool bent = false;
    std::vector<Bounds> anchorBounds;
    std::vector<bool> anchorListed;
    Bounds restBounds;
    bool restListed = false;
    // A vertex listed under several anchors moves by their sum: the mesh's box is then measured.
    bool boundsShared = false;
    size_t boundsCachedFor = ~size_t{0};
};

}  // namespace tg

/*
 * Bends a belt mesh by rebuilding its vertices on each update while the vehicle is visible. The
 * first enabling takes the object's mesh, and the Get_MainScript message supplies the hull whose
 * Visible_Flag gates the work; updates do nothing until both are there. Each rebuild starts from
 * the stored rest positions, so offsets never pile up from frame to frame.
 */
#include "vehicle/track/Track_Deform_CS.h"

#include <algorithm>

#include "platform/core/world.h"
#include "platform/render/mesh_renderer.h"
#include "vehicle/hull/MainBody_Setting_CS.h"

namespace tg {

void Track_Deform_CS::on_enable() {
    if (initialized) return;
    initialized = true;
    if (auto* filter = object().get<MeshFilter>()) thisMesh = filter->own_mesh();
    bool missing = false;
    for (const auto& anchor : Anchor_Array) {
        if (anchor) continue;
        world().log().error("Anchor Wheel is not assigned in " + object().name());
        missing = true;
    }
    // Asked for after the loop, so that each empty anchor gets its own log line; the removal
    // itself waits for the end of the frame.
    if (missing) world().destroy(*this);
}

void Track_Deform_CS::on_update() {
    const MainBody_Setting_CS* main = mainScript.get();
    if (!main || !main->Visible_Flag || !thisMesh) return;
    // The mesh's own vertex array is refilled in place, so a visible frame costs a copy and one
    // addition per listed vertex but no allocation once the array has its size.
    std::vector<Vec3>& v = thisMesh->vertices;
    v.assign(Initial_Vertices.begin(), Initial_Vertices.end());
    const size_t anchors = std::min({Anchor_Array.size(), Initial_Pos_Array.size(), Movable_Vertices_List.size()});
    for (size_t i = 0; i < anchors; ++i) {
        const GameObject* anchor = Anchor_Array[i].get();
        if (!anchor) continue;
        // With a rest value of 0.20 and the wheel now at 0.25, the listed vertices rise by 0.05; a
        // vertex listed under two anchors gets both offsets.
        const float d = anchor->local_position().x - Initial_Pos_Array[i];
        for (int index : Movable_Vertices_List[i].intArray)
            if (index >= 0 && size_t(index) < v.size()) v[size_t(index)].y += d;
    }
    thisMesh->recalculate_bounds();
    ++thisMesh->version;
}

TG_COMPONENT(Track_Deform_CS, "Track_Deform_CS") {
    using T = Track_Deform_CS;
    t.field("Anchor_Num", &T::Anchor_Num);
    t.field("Anchor_Array", &T::Anchor_Array);
    t.field("Width_Array", &T::Width_Array);
    t.field("Height_Array", &T::Height_Array);
    t.field("Initial_Pos_Array", &T::Initial_Pos_Array);
    t.field("Initial_Vertices", &T::Initial_Vertices);
    t.field("Movable_Vertices_List", &T::Movable_Vertices_List);
    t.field("Is_Prepared", &T::Is_Prepared);
    t.handler<&T::Get_MainScript>("Get_MainScript");
}

}  // namespace tg

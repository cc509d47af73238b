/*
 * Keeps an undeformed copy of the belt's vertices and rebuilds the live mesh from it when an
 * anchor's height has changed. Prepare assigns vertices to anchors and records the rest heights;
 * on_update turns the current heights into offsets, adds them to the listed vertices and pieces
 * the bounding box together from boxes that cache_bounds computed beforehand. The rest vertices,
 * rest heights and index lists belong together and must come from the same pose.
 */
#include "game/vehicle/track/Track_Deform_CS.h"

#include <algorithm>
#include <cmath>

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/render/mesh_renderer.h"
#include "platform/world/world.h"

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
    if (missing) {
        world().destroy(*this);
        return;
    }
    // A failed Prepare leaves the stored fields untouched; with no stored vertices, on_update then
    // does nothing.
    if (!Is_Prepared) Prepare();
}

bool Track_Deform_CS::Prepare() {
    auto fail = [&](const std::string& why) {
        world().log().error("Track_Deform_CS on '" + object().path() + "': " + why);
        return false;
    };
    const MeshFilter* filter = object().get<MeshFilter>();
    const Mesh* mesh = filter ? filter->mesh.get() : nullptr;
    if (!mesh || mesh->vertices.empty()) return fail("the belt has no mesh to prepare.");
    const size_t anchors = Anchor_Array.size();
    if (Width_Array.size() < anchors || Height_Array.size() < anchors)
        return fail("Width_Array and Height_Array need a value for every anchor.");
    for (size_t i = 0; i < anchors; ++i) {
        if (!Anchor_Array[i]) return fail("anchor " + std::to_string(i) + " is not assigned.");
        // A NaN size would make both comparisons in the box test below false and so take in every
        // vertex.
        if (!std::isfinite(Width_Array[i]) || !std::isfinite(Height_Array[i]) || Width_Array[i] < 0 ||
            Height_Array[i] < 0)
            return fail("the guide box of anchor " + std::to_string(i) + " needs a finite, non-negative size.");
    }
    std::vector<IntArray> lists(anchors);
    for (size_t v = 0; v < mesh->vertices.size(); ++v) {
        const Vec3 p = object().transform_point(mesh->vertices[v]);
        size_t best = anchors;
        float best_along = 0;
        for (size_t i = 0; i < anchors; ++i) {
            // Rotation only: the guide boxes are sized in world units whatever the belt's scale.
            const Vec3 d = object().inverse_transform_direction(p - Anchor_Array[i]->position());
            // The X axis is not tested, so a box spans the belt's whole width. Sizes are full
            // lengths: a height of 0.6 and a width of 0.8 accept offsets up to 0.3 in Y and 0.4 in
            // Z.
            if (std::fabs(d.y) > Height_Array[i] / 2 || std::fabs(d.z) > Width_Array[i] / 2) continue;
            // At distances of 0.3 and 0.2 the second anchor takes the vertex; the strict
            // comparison leaves a tie with the lower anchor index.
            if (best == anchors || std::fabs(d.z) < best_along) {
                best = i;
                best_along = std::fabs(d.z);
            }
        }
        if (best < anchors) lists[best].intArray.push_back(int(v));
    }
    Anchor_Num = int(anchors);
    Initial_Vertices = mesh->vertices;
    Initial_Pos_Array.resize(anchors);
    for (size_t i = 0; i < anchors; ++i) Initial_Pos_Array[i] = Anchor_Array[i]->local_position().x;
    Movable_Vertices_List = std::move(lists);
    Is_Prepared = true;
    // The vertex count alone would not reveal new lists or positions, so the cached boxes are
    // dropped by a value no vector size reaches, and clearing bent forces the next visible update
    // to rewrite the mesh.
    boundsCachedFor = ~size_t{0};
    bent = false;
    return true;
}

void Track_Deform_CS::cache_bounds() {
    const size_t anchors = Movable_Vertices_List.size();
    std::vector<int> owners(Initial_Vertices.size(), 0);
    anchorBounds.assign(anchors, Bounds{});
    anchorListed.assign(anchors, false);
    boundsShared = false;
    for (size_t i = 0; i < anchors; ++i)
        for (int index : Movable_Vertices_List[i].intArray) {
            if (index < 0 || size_t(index) >= owners.size()) continue;
            const Vec3 p = Initial_Vertices[size_t(index)];
            // An index repeated within one list counts as shared too, since on_update adds the
            // offset once for each entry.
            if (++owners[size_t(index)] > 1) boundsShared = true;
            if (anchorListed[i])
                anchorBounds[i].encapsulate(p);
            else
                anchorBounds[i] = Bounds{p, Vec3{}}, anchorListed[i] = true;
        }
    restListed = false;
    for (size_t v = 0; v < owners.size(); ++v) {
        if (owners[v] != 0) continue;
        if (restListed)
            restBounds.encapsulate(Initial_Vertices[v]);
        else
            restBounds = Bounds{Initial_Vertices[v], Vec3{}}, restListed = true;
    }
    boundsCachedFor = Initial_Vertices.size();
}

void Track_Deform_CS::on_update() {
    const MainBody_Setting_CS* main = mainScript.get();
    // An unprepared belt keeps its mesh as it is rather than losing every vertex.
    if (!main || !main->Visible_Flag || !thisMesh || Initial_Vertices.empty()) return;
    // The arrays are stored separately and can differ in length; only anchors with an entry in all
    // three move.
    const size_t anchors = std::min({Anchor_Array.size(), Initial_Pos_Array.size(), Movable_Vertices_List.size()});
    offsets.resize(anchors);
    for (size_t i = 0; i < anchors; ++i) {
        const GameObject* anchor = Anchor_Array[i].get();
        offsets[i] = anchor ? anchor->local_position().x - Initial_Pos_Array[i] : 0.0f;
    }
    // Wheels at rest leave the mesh as it was last bent: nothing to copy, and nothing to upload again.
    if (bent && offsets == appliedOffsets && thisMesh->vertices.size() == Initial_Vertices.size()) return;
    bent = true;
    appliedOffsets = offsets;
    // The mesh's own vertex array is refilled in place, so a visible frame costs a copy and one
    // addition per listed vertex but no allocation once the array has its size.
    std::vector<Vec3>& v = thisMesh->vertices;
    // Starting from the rest shape keeps offsets from adding up: with a rest height of 0.5, a
    // wheel at 0.62 lifts its vertices by 0.12, and at 0.55 a later frame gives 0.05, not 0.17.
    v.assign(Initial_Vertices.begin(), Initial_Vertices.end());
    for (size_t i = 0; i < anchors; ++i) {
        const float d = offsets[i];
        for (int index : Movable_Vertices_List[i].intArray)
            if (index >= 0 && size_t(index) < v.size()) v[size_t(index)].y += d;
    }
    // Every listed vertex moves with its one anchor, so the mesh's box is the box of the vertices
    // that stay joined with each anchor's box moved by its offset: no pass over the vertices.
    if (boundsCachedFor != Initial_Vertices.size() || anchorBounds.size() != Movable_Vertices_List.size())
        cache_bounds();
    if (boundsShared) {
        thisMesh->recalculate_bounds();
    } else {
        // restBounds means something only when some vertex is unlisted; otherwise the first anchor
        // box starts the union.
        bool any = restListed;
        Bounds b = restBounds;
        for (size_t i = 0; i < anchorBounds.size(); ++i) {
            if (!anchorListed[i]) continue;
            Bounds moved = anchorBounds[i];
            // Lists beyond the usable anchors were not moved above, so their boxes stay put as
            // well.
            if (i < anchors) moved.center.y += offsets[i];
            if (any)
                b.encapsulate(moved);
            else
                b = moved, any = true;
        }
        thisMesh->bounds = b;
    }
    // Raised only when the vertices were rewritten; the early return above leaves it alone, so a
    // resting belt looks unchanged to whoever compares versions.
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
    t.handler<&T::Get_MainScript>(msg::Get_MainScript);
}

}  // namespace tg

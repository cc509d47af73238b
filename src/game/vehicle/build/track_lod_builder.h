#pragma once
// The building tools' part of track level of detail: a hull that carries Track_LOD_CS gets both
// running gears. Its track-belt record builds the physical belt as usual, and a copy of the record on
// a sibling object "Static_Track" builds the same belt again, which the static-belt converter then
// turns into the static belt; the two gears are then handed to the hull's Track_LOD_CS.
namespace tg {

class GameObject;
class Create_TrackBelt_CS;

// The record of the static gear, made beside `belt` when its hull carries a Track_LOD_CS (nullptr
// otherwise). The caller builds it like any belt record; the static conversion picks it up.
Create_TrackBelt_CS* add_static_gear(Create_TrackBelt_CS& belt);

// Before the belts of a built hull are built again (an instance whose track-belt record is
// overridden): its static gear goes and its wheels shrink back by the belt's thickness, so that both
// belts are fitted round the bare wheels as the first time.
void undo_static_gear(Create_TrackBelt_CS& belt);

// After the static conversion: gives every Track_LOD_CS at or below `top` the wheels that stand for
// the static belt and the belt's thickness, and the physical return rollers a static wheel for the
// static gear.
void finish_track_lod(GameObject& top);

}  // namespace tg

#pragma once
// The building tools of the running gear. They turn the construction records on a vehicle (road
// wheels, bogies, sprocket, idler, support rollers, steered axles, swinging weights, the track belt)
// and the wall builders of the scenery into the objects, joints, colliders and run-time components
// that play needs, and they convert a physical belt into a static one.
//
// They run before play: in the edit phase of a scene load (build_running_gear is the scene manager's
// prepare hook), on a loaded template root, or in the offline `tankgame build` command. A record's
// object holds only what the tool generates for it: generating again replaces that content.
#include <vector>

namespace tg {

class World;
class GameObject;
class Create_TrackBelt_CS;

// Generates the assemblies of every record at or below `top` and converts the belts whose record asks
// for a static belt (their contacts are then found from the geometry, without settling under
// physics). Works on a scene tree in the edit phase and on a template root. False when something could
// not be generated; the reasons are in the log.
bool generate_running_gear(GameObject& top);

// The scene manager's prepare hook: generate_running_gear on every root of the freshly built scene.
void build_running_gear(World& world);

// Converts the physical belts below `top` that carry Static_Track_Setting_CS into static belts: every
// piece is told Set_Static_Track_Value, the belt's object becomes the track parent (type 9) with its
// reference wheels, Length and Radius_Offset, the wheels' colliders grow by the belt's thickness and
// the pieces are enabled for play. With `find_contacts` the pieces' resting wheels are found from the
// geometry first (for belts that have not settled under physics). Returns the number of belts converted.
int convert_static_tracks(GameObject& top, bool find_contacts);

// How much a static belt's wheels grow: the belt's thickness outside them, so that the hull stands on
// their colliders as high as on the links of the physical belt.
float static_belt_thickness(const Create_TrackBelt_CS& belt);

// Whether `wheel` is a physical wheel whose collider a static belt enlarges (road wheels, sprockets,
// idlers and return rollers with a rigid body and a sphere collider).
bool grows_with_static_belt(const GameObject& wheel);

// Whether any construction record is at or below `top`.
bool has_construction_records(const GameObject& top);

}  // namespace tg

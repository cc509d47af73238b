#pragma once
// The building tools of turrets. From the construction records on a turret's bases (Turret_Base_CS,
// Cannon_Base_CS, Barrel_Base_CS) they give each base its place and a part object below it
// ("Turret_Part", "Cannon_Part", "Barrel_Part") with the mesh, materials, colliders and damage part,
// and the base the components that turn, elevate and fire it: the traverse on the turret base, elevation
// and firing on each cannon base, the recoil on each barrel and a shell generator at its muzzle, and
// the turret assembly on the turret object. Components the author already put on a base keep their
// settings. The turret and cannon records are removed once used; the barrel's stays, since it hands
// its barrel type on in play.
//
// They run before play, like the running gear's tools: on a loaded template, on a freshly loaded
// scene in the edit phase, and in `tankgame build`.

namespace tg {

class GameObject;

// Whether any turret construction record is at or below `top`.
bool has_turret_records(const GameObject& top);

// Generates every turret part whose record is at or below `top`. Generating again replaces what was
// generated. False when something could not be generated; the reasons are in the log.
bool generate_turrets(GameObject& top);

}  // namespace tg

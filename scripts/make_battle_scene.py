#!/usr/bin/env python3
"""Writes content/scenes/battle.json: two teams of computer-driven medium tanks and the player's tank on
rolling ground around a walled village of plastered and brick houses with tiled roofs, with an
asphalt road across it and dirt roads north and south. Heights of the built-in terrain are worked out here with the
same relief function as the engine's, so that vehicles and buildings stand on the ground.

    scripts/make_battle_scene.py [--per-side N] [-o FILE]
"""
import argparse
import json
import math

TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SEED = 400, 3, 5
ORIGIN = (-200.0, -200.0)  # the terrain's corner: it spans -200..200 on X and Z


def f32(v):
    import struct
    return struct.unpack("f", struct.pack("f", v))[0]


def relief(x, z, height, seed):
    h, amp, freq, total = 0.0, 1.0, 0.02, 0.0
    for o in range(4):
        px = ((seed * 2654435761 + o * 40503) % 2**32 % 6283) / 1000.0
        pz = ((seed * 2246822519 + o * 9176) % 2**32 % 6283) / 1000.0
        h += amp * math.sin(x * freq + px) * math.cos(z * freq * 1.3 + pz)
        total += amp
        amp *= 0.5
        freq *= 2.1
    return height * 0.5 * h / total


def ground(x, z):
    return relief(x - ORIGIN[0], z - ORIGIN[1], TERRAIN_HEIGHT, TERRAIN_SEED)


def r(v):
    return round(v, 2)


def building(name, x, z, sx, sy, sz, wall, roof, sink=1.5):
    """A house standing on its base, sunk into the lowest ground under it, its walls textured in metres
    and a tiled gable roof on top (drawn only: the box collider is the walls')."""
    low = min(ground(x + dx, z + dz) for dx in (-sx / 2, 0, sx / 2) for dz in (-sz / 2, 0, sz / 2))
    y = low - sink
    ridge = r(min(sx, sz) * 0.35)
    return {"name": name, "position": [r(x), r(y), r(z)],
            "components": [{"type": "BoxCollider", "center": [0, sy / 2, 0], "size": [sx, sy, sz]},
                           {"type": "MeshFilter", "mesh": "builtin:walls:%g,%g,%g" % (sx, sy, sz)},
                           {"type": "MeshRenderer", "materials": [wall]}],
            "children": [{"name": "Roof", "components": [
                {"type": "MeshFilter", "mesh": "builtin:roof:%g,%g,%g,%g" % (sx, sy, sz, ridge)},
                {"type": "MeshRenderer", "materials": [roof]}]}]}


def wall(name, x, z, length, height, thickness, yaw, sink=1.0, material="builtin:surface:brick:0.72,0.66,0.6"):
    """A low wall of masonry, sunk into the lowest ground along it."""
    low = min(ground(x + dx, z + dz) for dx in (-length / 2, 0, length / 2) for dz in (-thickness / 2, 0, thickness / 2))
    y = low - sink
    return {"name": name, "position": [r(x), r(y), r(z)], "rotation": [0, yaw, 0],
            "components": [{"type": "BoxCollider", "center": [0, height / 2, 0], "size": [length, height, thickness]},
                           {"type": "MeshFilter", "mesh": "builtin:walls:%g,%g,%g" % (length, height, thickness)},
                           {"type": "MeshRenderer", "materials": [material]}]}


def road(name, points, width, material, lift):
    """A road strip laid on the terrain along world points (x, z); its object sits where the terrain's does."""
    local = ",".join("%g,%g" % (x - ORIGIN[0], z - ORIGIN[1]) for x, z in points)
    return {"name": name, "position": [ORIGIN[0], lift, ORIGIN[1]],
            "components": [{"type": "MeshFilter", "mesh": "builtin:road:%g:%s:%d:%d:%d" % (
                               width, local, TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SEED)},
                           # Flat on the ground, it has no shadow to throw.
                           {"type": "MeshRenderer", "materials": [material], "cast_shadows": False}]}


def edge(name, x, z, sx, sz):
    """A wall along one side of the ground, sunk below the lowest ground along its length."""
    steps = 80
    low = min(ground(x + (i / steps - 0.5) * sx, z + (i / steps - 0.5) * sz) for i in range(steps + 1))
    sy = 4.0
    y = low - 1.0
    return {"name": name, "position": [r(x), r(y), r(z)],
            "components": [{"type": "BoxCollider", "center": [0, sy / 2, 0], "size": [sx, sy, sz]},
                           {"type": "MeshFilter", "mesh": "builtin:walls:%g,%g,%g" % (sx, sy, sz)},
                           {"type": "MeshRenderer", "materials": ["builtin:surface:brick:0.6,0.58,0.55"]}]}


# Roads through the village: an asphalt road across it from west to east, dirt roads north and south
# from its crossing, all clear of the buildings and walls. The main road lies a little higher, so that
# it covers the others where they meet.
ROADS = [("Road_Main", [(-198, -22), (198, -22)], 7, "builtin:surface:asphalt:0.55,0.55,0.56", 0.02),
         ("Road_North", [(12, -22), (12, 48), (24, 60), (24, 198)], 5, "builtin:surface:dirt_road:0.62,0.55,0.44", 0),
         ("Road_South", [(12, -22), (12, -54), (28, -70), (56, -84), (56, -198)], 5,
          "builtin:surface:dirt_road:0.62,0.55,0.44", 0)]

# Walls and roofs of the village's houses, by turns.
HOUSE_LOOKS = [("builtin:surface:plaster:0.86,0.8,0.68", "builtin:surface:roof_tiles:0.62,0.3,0.22"),
               ("builtin:surface:brick_house:0.78,0.52,0.42", "builtin:surface:roof_tiles:0.42,0.4,0.4"),
               ("builtin:surface:plaster:0.8,0.78,0.74", "builtin:surface:roof_tiles:0.55,0.32,0.25")]

# The edges of the ground: nobody drives off it.
EDGES = [("Edge_North", 0, 198, 400, 2), ("Edge_South", 0, -198, 400, 2),
         ("Edge_East", 198, 0, 2, 392), ("Edge_West", -198, 0, 2, 392)]

BUILDINGS = [(-30, -10, 14, 10), (0, 18, 12, 12), (30, -5, 10, 16), (-8, -38, 16, 8), (22, -34, 10, 10),
             (-38, 28, 10, 12), (36, 32, 14, 10), (-62, -52, 12, 12), (64, -48, 10, 14), (-66, 60, 14, 10),
             (62, 70, 12, 12)]
WALLS = [(0, -64, 44, 0), (-74, 0, 36, 90), (76, 12, 36, 90), (0, 66, 32, 0), (-30, 98, 24, 30), (34, -100, 24, -30)]

PACKS = {
    "Blue_Patrol_West": [(-100, 120), (-105, 10), (-88, -86), (-50, -20), (-50, 50)],
    "Blue_Patrol_Center": [(0, 95), (-48, 4), (0, -52), (48, 4)],
    "Blue_Patrol_East": [(100, 120), (105, 0), (92, -90), (50, -20), (52, 50)],
    "Red_Patrol_West": [(-100, -120), (-105, -10), (-90, 88), (-50, 20), (-50, -50)],
    "Red_Patrol_Center": [(0, -95), (48, -4), (0, 52), (-48, -4)],
    "Red_Patrol_East": [(100, -120), (104, 0), (90, 90), (52, 20), (52, -50)],
}


def pack(name, points):
    return {"name": name, "children": [
        {"name": "WayPoint_%d" % i, "position": [r(x), r(ground(x, z) + 0.5), r(z)]} for i, (x, z) in enumerate(points)]}


# The shells' and the damage model's effects, as the firing range and the mission have them: muzzle
# flashes, impacts, ricochets and blasts, a blown-off turret's fireball, and smoke from parts in trouble.
SHELL_EFFECTS = {"MuzzleFire_Object": "template:effects/muzzle_fire.json",
                 "MuzzleFire_Object_HE": "template:effects/muzzle_fire.json",
                 "Impact_Object": "template:effects/impact.json", "Ricochet_Object": "template:effects/ricochet.json",
                 "Explosion_Object": "template:effects/explosion.json"}
TROUBLE = {"Trouble_Effect_Object": "template:effects/trouble.json"}
PART_EFFECTS = {
    "MainBody/Turret/Turret_Base/Turret_Part": {"Damage_Control_CS": dict(
        TROUBLE, Damage_Effect_Object="template:effects/damage.json")},
    "MainBody/Turret/Cannon_Base/Cannon_Part": {"Damage_Control_CS": TROUBLE},
    "MainBody/Turret/Barrel_Base/Barrel_Part": {"Damage_Control_CS": TROUBLE},
}
GENERATOR = "MainBody/Turret/Barrel_Base/Bullet_Generator"


def tank(name, template, x, z, yaw, ident, extra=None, overrides=None, choice=None):
    settings = {"Tank_ID": ident[0], "Relationship": ident[1], "Marker_Name": ""}
    settings.update(extra or {})
    over = {"": {"Tank_ID_Control_CS": settings}, GENERATOR: {"Bullet_Generator_CS": dict(SHELL_EFFECTS)}}
    over.update(PART_EFFECTS)
    for path, components in (overrides or {}).items():
        for component, fields in components.items():
            over.setdefault(path, {}).setdefault(component, {}).update(fields)
    out = {"template": template}
    if choice:
        out["choice"] = choice  # the vehicle chosen in the showroom takes this one's place
    out.update({"name": name, "position": [r(x), r(ground(x, z) + 0.3), r(z)], "rotation": [0, yaw, 0],
                "overrides": over})
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--per-side", type=int, default=8, help="computer vehicles on each side")
    ap.add_argument("-o", default="content/scenes/battle.json")
    a = ap.parse_args()

    objects = [
        # The display: the player's aim marker and the gun sight's reticle, hidden until used.
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Aim_Marker", "components": [
                {"type": "UIRect", "size": [18, 18]},
                {"type": "Image", "enabled": False, "raycast_target": False, "color": [1, 1, 1, 0.85]}]},
            {"name": "Reticle", "components": [
                {"type": "UIRect", "anchor_min": [0, 0], "anchor_max": [1, 1], "size": [0, 0]},
                {"type": "Image", "enabled": False, "texture": "builtin:reticle", "raycast_target": False}]}]},
        {"name": "Game_Controller", "tag": "GameController",
         "components": [{"type": "Game_Controller_CS", "Fixed_TimeStep": 0.02}]},
        # The remote camera, the view at start (Tab switches to the current vehicle's own camera): it
        # stands at whichever spot of its pack is nearest the current vehicle.
        {"name": "RC_Camera", "position": [0, 70, 215], "rotation": [24, 180, 0],
         "components": [{"type": "Camera", "far_clip": 2000}, {"type": "AudioListener"},
                        {"type": "RC_Camera_CS", "FOV": 40, "Position_Pack": "RC_Camera_Positions"}]},
        {"name": "RC_Camera_Positions", "children": [
            {"name": "Spot_%d" % i, "position": [x, 35, z]}
            for i, (x, z) in enumerate([(0, 215), (-120, 100), (120, 100), (0, 0), (-120, -100), (120, -100),
                                        (0, -215)])]},
        # The look: sky, fog and the sun's shadows.
        {"name": "Render_Settings", "components": [{"type": "RenderSettings", "fog_start": 80, "fog_end": 800}]},
        {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light", "light_type": 0, "intensity": 1.1}]},
        {"name": "Ground", "position": [ORIGIN[0], 0, ORIGIN[1]],
         "components": [{"type": "MeshFilter", "mesh": "builtin:terrain:%d:%d:%d" % (TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SEED)},
                        {"type": "MeshRenderer", "materials": ["builtin:ground:0.36,0.42,0.3"]},
                        {"type": "TerrainCollider", "mesh": "builtin:terrain:%d:%d:%d" % (TERRAIN_SIZE, TERRAIN_HEIGHT, TERRAIN_SEED)}]},
        # Under the ground, a floor that catches what falls through it (pieces of a broken track).
        {"name": "Under_Floor", "position": [0, -18, 0], "scale": [400, 20, 400],
         "components": [{"type": "BoxCollider"},
                        {"type": "MeshFilter", "mesh": "builtin:box"},
                        {"type": "MeshRenderer", "materials": ["builtin:color:0.2,0.2,0.2"]}]},
        {"name": "Village", "children":
            [building("Building_%d" % i, x, z, sx, 9, sz, *HOUSE_LOOKS[i % len(HOUSE_LOOKS)])
             for i, (x, z, sx, sz) in enumerate(BUILDINGS)] +
            [wall("Wall_%d" % i, x, z, length, 3.5, 1.2, yaw) for i, (x, z, length, yaw) in enumerate(WALLS)] +
            [edge(*e) for e in EDGES]},
        {"name": "Roads", "children": [road(*rd) for rd in ROADS]},
        {"name": "WayPoints", "children": [pack(n, p) for n, p in PACKS.items()]},
    ]
    static_tpl = "vehicles/medium_tank_static_ai.json"
    # The player's tank: friendly, ID 1, driven from the keyboard.
    objects.append(tank("Player_Tank", "vehicles/medium_tank_static.json", 0, 160, 180, (1, 0), {"Input_Type": 0},
                        {GENERATOR: {"Bullet_Generator_CS": {"Delete_Time": 3, "Delete_Time_HE": 3}}},
                        choice="Player_Vehicle"))
    packs_blue = ["Blue_Patrol_West", "Blue_Patrol_Center", "Blue_Patrol_East"]
    packs_red = ["Red_Patrol_West", "Red_Patrol_Center", "Red_Patrol_East"]
    n = a.per_side
    spacing = 24
    for side, (prefix, z0, yaw, rel, packs) in enumerate(
            [("Blue", 150, 180, 0, packs_blue), ("Red", -150, 0, 1, packs_red)]):
        for i in range(n):
            x = (i - (n - 1) / 2) * spacing
            z = z0 + (12 if i % 2 else 0) * (1 if z0 > 0 else -1)
            name = "%s_%d" % (prefix, i + 1)
            ident = (i + 2 if rel == 0 else 0, rel)
            # Wrecks stay where they fell, as cover.
            extra = {"Tank_Name": name, "Approach_Distance": 70, "OpenFire_Distance": 300, "Remove_Time": "inf",
                     "Face_Enemy": i % 3 == 0, "Face_Offest_Angle": 20 if i % 3 == 0 else 0}
            if i == n - 1 and n > 1:
                # The last of each side follows its neighbour instead of patrolling.
                extra["Follow_Target"] = "%s_%d" % (prefix, i)
                x = (i - 1 - (n - 1) / 2) * spacing + 6
                z = z0 + 22 * (1 if z0 > 0 else -1)
            else:
                extra["WayPoint_Pack"] = "WayPoints/" + packs[i % len(packs)]
                extra["Patrol_Type"] = 0 if i % 2 == 0 else 1
            objects.append(tank(name, static_tpl, x, z, yaw, ident, extra))

    # The frame-rate window and the way back to the title (Escape, or the button at the top right).
    objects += [
        {"name": "Frame_Rate", "components": [{"type": "FPSDisplay"}]},
        {"name": "Back_To_Title", "components": [{"type": "EscapeToTitle"}]},
        {"name": "Title_Canvas", "components": [{"type": "Canvas", "sort_order": 5}], "children": [
            {"name": "Title_Button", "position": [555, 322, 0],
             "components": [{"type": "UIRect", "size": [140, 44]}, {"type": "Image", "color": [0.16, 0.22, 0.3, 0.92]},
                            {"type": "Button", "on_click": [{"target": "Back_To_Title", "message": "ToTitle"}]}],
             "children": [{"name": "Label", "position": [0, 0, 0],
                           "components": [{"type": "UIRect", "size": [140, 44]},
                                          {"type": "Text", "text": "< Title", "font_size": 20, "alignment": 4,
                                           "raycast_target": False}]}]}]},
    ]
    scene = {"scene": {"name": "Battle", "seed": 17, "static": ["Ground", "Under_Floor", "Village", "Roads"]}, "objects": objects}
    header = ("// Generated by scripts/make_battle_scene.py: two teams of %d computer-driven medium tanks with\n"
              "// static tracks, and the player's tank with the blue team, on rolling ground around a walled\n"
              "// village that the navigation mesh carves around, the ground walled in at its edges. Each side\n"
              "// patrols three waypoint packs, sequentially or at random; the last tank of each side follows\n"
              "// its neighbour.\n") % n
    with open(a.o, "w") as out:
        out.write(header)
        out.write(json.dumps(scene, indent=1))
        out.write("\n")


if __name__ == "__main__":
    main()

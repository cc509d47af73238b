#include "game/vehicle/build/turret_builder.h"

#include <algorithm>
#include <vector>

#include "game/combat/Bullet_Generator_CS.h"
#include "game/combat/Damage_Control_CS.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/turret/Barrel_Base_CS.h"
#include "game/vehicle/turret/Cannon_Base_CS.h"
#include "game/vehicle/turret/Cannon_Fire_CS.h"
#include "game/vehicle/turret/Cannon_Vertical_CS.h"
#include "game/vehicle/turret/Recoil_Brake_CS.h"
#include "game/vehicle/turret/Turret_Base_CS.h"
#include "game/vehicle/turret/Turret_Finishing_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_gen.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {

namespace {

// Turret parts take the hull's layer: shells, sight rays and trigger volumes see them as the hull.
constexpr int kPartLayer = layer::kBody;

template <class R>
std::vector<R*> records_below(const GameObject& top) {
    std::vector<R*> out;
    top.visit_subtree(true, [&](const GameObject& o) {
        for (R* r : o.get_all<R>()) out.push_back(r);
        return true;
    });
    return out;
}

// The shapes a part gets when its record names no mesh: the turret, mantlet and barrel of a medium
// tank, the barrel centred on its object and running along Z. Generated parts shade their surfaces
// (hatches, bore, muzzle brake) through the part palette.
struct Shapes {
    MeshPtr turret = make_turret({.size = {1.7f, 0.6f, 2.1f}});
    MeshPtr mantlet = make_mantlet({.size = {0.7f, 0.45f, 0.35f}});
    MeshPtr barrel = make_barrel({.radius = 0.08f, .length = 3.0f});
    MaterialPtr paint = std::make_shared<Material>(Color{0.34f, 0.38f, 0.27f, 1});
    MaterialPtr steel = std::make_shared<Material>(Color{0.24f, 0.26f, 0.22f, 1});
    TexturePtr palette;
    // Plain-coloured materials of generated parts, each with the palette added, by the material.
    mutable std::vector<std::pair<MaterialPtr, MaterialPtr>> shaded;

    explicit Shapes(World& w) {
        turret->name = "Turret_Part";
        mantlet->name = "Mantlet_Part";
        barrel->name = "Barrel_Part";
        paint->name = "Turret_Paint";
        steel->name = "Barrel_Steel";
        // Loaded as an asset, so that a written template can name it.
        std::string error;
        palette = std::static_pointer_cast<Texture>(
            w.subsystem<Assets>().load_asset(Texture::asset_type(), "builtin:part_palette", error));
        if (!palette) palette = make_part_palette();
        paint->set_main_texture(palette);
        steel->set_main_texture(palette);
    }

    bool generated(const MeshPtr& m) const {
        if (m == turret || m == mantlet || m == barrel) return true;
        for (const char* prefix : {"builtin:turret", "builtin:mantlet", "builtin:barrel"})
            if (m && m->name.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // A generated part drawn in a plain colour gets that colour over the palette's bands; a textured
    // material is the author's and stays as it is.
    MaterialPtr for_part(const MeshPtr& mesh, const MaterialPtr& m) const {
        if (!m || m->main_texture() || !generated(mesh)) return m;
        for (const auto& [plain, with] : shaded)
            if (plain == m) return with;
        auto copy = std::make_shared<Material>(*m);
        copy->set_main_texture(palette);
        shaded.emplace_back(m, copy);
        return copy;
    }
};

template <class T>
T& get_or_add(GameObject& o) {
    if (T* t = o.get<T>()) return *t;
    return o.add<T>();
}

// The part object below a base: it carries what a hit meets (mesh, colliders, damage part), while
// the base is the pivot that turns, elevates or recoils. What an earlier run generated is reused.
GameObject& build_part(GameObject& base, const Turret_Part_Record& r, const char* name, const MeshPtr& fallback_mesh,
                       const MaterialPtr& fallback_material, const Shapes& shapes) {
    World& world = base.world();
    base.set_layer(kPartLayer);
    base.set_local_position(r.offset());
    GameObject* found = nullptr;
    for (GameObject* c : base.children())
        if (c->name() == name) found = c;
    GameObject& o = found ? *found : world.create_object(name, &base);
    o.set_layer(kPartLayer);
    const MeshPtr mesh = r.Part_Mesh ? r.Part_Mesh : fallback_mesh;
    get_or_add<MeshFilter>(o).mesh = mesh;
    std::vector<MaterialPtr> materials;
    const int count = std::max(1, r.Materials_Num);
    for (int i = 0; i < count && i < int(r.Materials.size()); ++i)
        if (r.Materials[size_t(i)]) materials.push_back(shapes.for_part(mesh, r.Materials[size_t(i)]));
    if (materials.empty())
        materials.push_back(shapes.for_part(mesh, r.Part_Material ? r.Part_Material : fallback_material));
    get_or_add<MeshRenderer>(o).materials = std::move(materials);

    std::vector<MeshCollider*> meshColliders = o.get_all<MeshCollider>();
    size_t used = 0;
    auto mesh_collider = [&](const MeshPtr& m) {
        MeshCollider& c = used < meshColliders.size() ? *meshColliders[used] : o.add<MeshCollider>();
        ++used;
        c.mesh = m;
        c.convex = true;
    };
    if (r.Collider_Mesh) {
        if (auto* box = o.get<BoxCollider>()) world.destroy_now(*box);
        mesh_collider(r.Collider_Mesh);
    } else {
        get_or_add<BoxCollider>(o).fit_to_mesh(*mesh);
    }
    if (r.Sub_Collider_Mesh) mesh_collider(r.Sub_Collider_Mesh);
    for (size_t i = used; i < meshColliders.size(); ++i) world.destroy_now(*meshColliders[i]);
    return o;
}

Damage_Control_CS& build_damage(GameObject& part, const Turret_Part_Record& r, int type) {
    auto& d = get_or_add<Damage_Control_CS>(part);
    d.Type = type;
    d.Durability = r.Durability;
    d.Sub_Durability = r.Sub_Durability;
    d.Trouble_Time = r.Trouble_Time;
    d.Trouble_Effect_Object = r.Trouble_Effect_Object;
    return d;
}

void build_turret_base(Turret_Base_CS& r, const Shapes& shapes) {
    GameObject& o = r.object();
    GameObject& part = build_part(o, r, "Turret_Part", shapes.turret, shapes.paint, shapes);
    auto& d = build_damage(part, r, Damage_Control_CS::kTurret);
    d.Mass = r.Turret_Mass;
    d.Coming_Off = r.Coming_Off;
    d.Damage_Effect_Object = r.Damage_Effect_Object;
    get_or_add<Turret_Horizontal_CS>(o);
    if (GameObject* turret = o.parent()) get_or_add<Turret_Finishing_CS>(*turret);
}

void build_cannon_base(Cannon_Base_CS& r, const Shapes& shapes) {
    GameObject& o = r.object();
    build_damage(build_part(o, r, "Cannon_Part", shapes.mantlet, shapes.paint, shapes), r, Damage_Control_CS::kCannon);
    get_or_add<Cannon_Vertical_CS>(o);
    get_or_add<Cannon_Fire_CS>(o);
}

void build_barrel_base(Barrel_Base_CS& r, const Shapes& shapes) {
    GameObject& o = r.object();
    GameObject& part = build_part(o, r, "Barrel_Part", shapes.barrel, shapes.steel, shapes);
    build_damage(part, r, Damage_Control_CS::kBarrel);
    get_or_add<Recoil_Brake_CS>(o);
    // The generator sits at the muzzle, the front of the barrel's mesh, looking along the bore.
    if (!o.get_in_children<Bullet_Generator_CS>(true)) {
        const MeshPtr& mesh = part.get<MeshFilter>()->mesh;
        GameObject& muzzle = o.world().create_object("Bullet_Generator", &o);
        muzzle.set_local_position(Vec3{0, 0, mesh->bounds.max().z});
        muzzle.add<Bullet_Generator_CS>();
    }
}

}  // namespace

bool has_turret_records(const GameObject& top) {
    bool found = false;
    top.visit_subtree(true, [&](const GameObject& o) {
        found = o.get<Turret_Part_Record>() != nullptr;
        return !found;
    });
    return found;
}

bool generate_turrets(GameObject& top) {
    World& world = top.world();
    const Shapes shapes(world);
    for (auto* r : records_below<Turret_Base_CS>(top)) build_turret_base(*r, shapes);
    for (auto* r : records_below<Cannon_Base_CS>(top)) build_cannon_base(*r, shapes);
    for (auto* r : records_below<Barrel_Base_CS>(top)) build_barrel_base(*r, shapes);
    // What they hold is now in the generated parts; only the barrel's record has work left in play.
    for (auto* r : records_below<Turret_Base_CS>(top)) world.destroy_now(*r);
    for (auto* r : records_below<Cannon_Base_CS>(top)) world.destroy_now(*r);
    return true;
}

namespace {

bool prepare_template(GameObject& top) { return !has_turret_records(top) || generate_turrets(top); }

void prepare_scene(World&, const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        if (r->alive() && has_turret_records(*r)) generate_turrets(*r);
}

[[maybe_unused]] const bool registered =
    register_template_preparer(&prepare_template) && register_scene_preparer(&prepare_scene);

}  // namespace

}  // namespace tg

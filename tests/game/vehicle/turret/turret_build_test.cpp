// Built turrets: `tankgame build` writes the turret parts the tools generated, and the written
// template plays like the records form: assembled, with its barrel types and authored settings.
#include <gtest/gtest.h>

#include <unistd.h>
#include "game/vehicle/build/own_content_folder.h"

#include <cstdlib>
#include <filesystem>

#include "game/combat/Bullet_Generator_CS.h"
#include "game/combat/Damage_Control_CS.h"
#include "game/vehicle/build/build_command.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "game/vehicle/turret/Barrel_Base_CS.h"
#include "game/vehicle/turret/Cannon_Base_CS.h"
#include "game/vehicle/turret/Recoil_Brake_CS.h"
#include "game/vehicle/turret/Turret_Base_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene_loader.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

// The parameter is a vehicle name without folder or extension. Each test instance gets its own
// content folder, which receives the built template.
class BuiltTurret : public ::testing::TestWithParam<const char*>, protected testing::OwnContentFolder {
protected:
    void SetUp() override { make_content_folder("tg_turret_build"); }
    // GoogleTest runs this after a failed ASSERT too, so a broken build leaves no folder for the
    // next vehicle.
    void TearDown() override { remove_content_folder(); }
};

// Builds the vehicle once, then puts the source file and the built file through the same checks,
// each in a new world with the same seed. The path in the messages tells which form failed.
TEST_P(BuiltTurret, PlaysLikeTheRecordsForm) {
    const std::string name = GetParam();
    // The output goes to "built" inside the test's own folder and is loaded below as
    // "built/<name>.json", so that folder has to be part of the content lookup. A failed build
    // stops the test, since the second pass would have nothing to load.
    ASSERT_EQ(run_build_command({"vehicles/" + name + ".json", "-o", (dir_ / "built" / (name + ".json")).string()}), 0);
    for (const std::string& path : {"vehicles/" + name + ".json", "built/" + name + ".json"}) {
        World world({.seed = 1, .echo_log = false});
        auto s = testing::make_gear_scene(world, path);
        ASSERT_NE(s.top, nullptr) << path;
        // The turret and cannon records must be gone before the first frame in both forms. The
        // barrel's record is only looked for after two frames.
        EXPECT_EQ(s.top->get_in_children<Turret_Base_CS>(true), nullptr) << path;
        EXPECT_EQ(s.top->get_in_children<Cannon_Base_CS>(true), nullptr) << path;
        for (auto* t : s.top->get_all_in_children<Turret_Horizontal_CS>()) t->Aim_Marker_Name = "";
        world.run_frames(2, 0.02f);
        EXPECT_EQ(s.top->get_in_children<Barrel_Base_CS>(true), nullptr) << path;  // gone in play
        GameObject* base = s.hull->find("Turret/Turret_Base");
        ASSERT_NE(base, nullptr) << path;
        const auto recoils = base->get_all_in_children<Recoil_Brake_CS>();
        const auto generators = base->get_all_in_children<Bullet_Generator_CS>();
        // Guards recoils[0] further down.
        ASSERT_FALSE(recoils.empty()) << path;
        // One generator for each recoil brake lets the twin gun checks compare both lists by
        // index.
        ASSERT_EQ(generators.size(), recoils.size()) << path;
        // Only this vehicle has two guns with different types. The index checks also fix the order
        // in which the children are found: type 1 first, then type 2.
        if (name == "twin_gun_tank") {
            ASSERT_EQ(recoils.size(), 2u) << path;
            EXPECT_EQ(recoils[0]->barrel_type(), 1) << path;
            EXPECT_EQ(recoils[1]->barrel_type(), 2) << path;
            EXPECT_EQ(generators[0]->barrel_type(), 1) << path;
            EXPECT_EQ(generators[1]->barrel_type(), 2) << path;
            EXPECT_EQ(generators[0]->Bullet_Force, 500) << path;
        }
        // Every base has its part object with the mesh, collider and damage part.
        GameObject* turret_part = base->find("Turret_Part");
        GameObject* barrel_part = recoils[0]->object().find("Barrel_Part");
        // The recoil brake sits on the barrel base, whose parent after assembly is the cannon
        // base. This lookup therefore depends on the hierarchy being built.
        GameObject* cannon_part = recoils[0]->object().parent()->find("Cannon_Part");
        for (GameObject* part : {turret_part, barrel_part, cannon_part}) {
            // Has to stop the test, because the lines below go through the pointer.
            ASSERT_NE(part, nullptr) << path;
            EXPECT_NE(part->get<MeshFilter>(), nullptr) << path;
            EXPECT_NE(part->get<BoxCollider>(), nullptr) << path;
            EXPECT_NE(part->get<Damage_Control_CS>(), nullptr) << path;
            EXPECT_EQ(part->layer(), 11) << path;
        }
        // Tells the three parts apart, so a damage part of the wrong kind fails even though one is
        // present.
        EXPECT_EQ(turret_part->get<Damage_Control_CS>()->Type, Damage_Control_CS::kTurret);
        EXPECT_EQ(cannon_part->get<Damage_Control_CS>()->Type, Damage_Control_CS::kCannon);
        EXPECT_EQ(barrel_part->get<Damage_Control_CS>()->Type, Damage_Control_CS::kBarrel);
        // (The test tank asks for a position marker, which this scene has no canvas for.)
        for (const auto& l : world.log().lines())
            if (l.text.find("Pos_Marker") == std::string::npos) {
                // Lines that mention "Pos_Marker" are passed over whatever their level; other
                // lines must be Info.
                EXPECT_EQ(l.level, LogLevel::Info) << path << ": " << l.text;
            }
    }
}

// "twin_gun_tank" is also compared by name in the test body, so renaming it here alone would
// silently drop the checks on barrel types and force.
INSTANTIATE_TEST_SUITE_P(Vehicles, BuiltTurret,
                         ::testing::Values("test_tank", "medium_tank_static", "twin_gun_tank", "child_turret_tank"));

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// For a reference that must be refused, size is not read and stays empty.
struct MeshCase {
    const char* ref;
    bool ok;
    Vec3 size;
};

class SizedBuiltInMesh : public ::testing::TestWithParam<MeshCase> {};

// Takes the asset type from the Part_Mesh field itself, so a reference is resolved as the kind of
// asset that field holds.
TEST_P(SizedBuiltInMesh, PartsNameTheirSizeInTheReference) {
    World world({.echo_log = false});
    const FieldInfo* f = ComponentType::of<Turret_Base_CS>().field("Part_Mesh");
    // Both pointers are needed below, where f->asset is dereferenced.
    ASSERT_TRUE(f && f->asset);
    std::string error;
    auto asset = world.subsystem<Assets>().load_asset(*f->asset, GetParam().ref, error);
    EXPECT_EQ(asset != nullptr, GetParam().ok) << error;
    if (!asset) {
        // A refusal has to quote the reference, so that an author can find the bad entry.
        EXPECT_NE(error.find(GetParam().ref), std::string::npos) << error;
        return;
    }
    // The loader's result is not typed as a mesh. The cast holds because the asset type came from
    // a mesh field.
    const Mesh& mesh = *static_cast<const Mesh*>(asset.get());
    EXPECT_TRUE(approximately(mesh.bounds.size(), GetParam().size, 1e-4f));
    // The size alone would not notice a shifted mesh; parts are expected to be centred on their
    // own origin.
    EXPECT_TRUE(approximately(mesh.bounds.center, Vec3{}, 1e-4f));
}

// Boxes and hulls give their full extents, while cylinder_z gives radius and length: "0.09,3"
// becomes 0.18 by 0.18 across and 3 along z. A box without numbers is a unit cube, but a hull
// without them is refused. Too few numbers, a zero, a negative and letters are refused as well.
INSTANTIATE_TEST_SUITE_P(Refs, SizedBuiltInMesh,
                         ::testing::Values(MeshCase{"builtin:box:1.8,0.6,2.4", true, {1.8f, 0.6f, 2.4f}},
                                           MeshCase{"builtin:cylinder_z:0.09,3", true, {0.18f, 0.18f, 3}},
                                           MeshCase{"builtin:box", true, {1, 1, 1}},
                                           MeshCase{"builtin:hull:2.4,1.2,6.5", true, {2.4f, 1.2f, 6.5f}},
                                           MeshCase{"builtin:hull", false, {}}, MeshCase{"builtin:box:1,2", false, {}},
                                           MeshCase{"builtin:box:0,1,1", false, {}},
                                           MeshCase{"builtin:cylinder_z:-1,2", false, {}},
                                           MeshCase{"builtin:box:a,b,c", false, {}}));

}  // namespace
}  // namespace tg

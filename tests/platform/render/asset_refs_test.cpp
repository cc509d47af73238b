// Built-in assets named in scene files: the generated parts, buildings, roads, surfaces and their
// materials load from their references, and a malformed reference is an error naming it.
#include <gtest/gtest.h>

#include <string>

#include "platform/render/material.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// One row of the table below. The type is kept as a pointer, so copying a row into the parameter
// list leaves the type object itself where it is.
struct RefCase {
    const AssetType* type;
    const char* ref;
    // When false, the reference must give no asset, and the error must then quote it in full.
    bool ok;
};

// Carries no state of its own: the test body builds a new World for each row, so no row depends on
// the order in which the others ran.
class BuiltInRefs : public ::testing::TestWithParam<RefCase> {};

TEST_P(BuiltInRefs, LoadOrNameTheirFault) {
    const RefCase c = GetParam();
    World world({.echo_log = false});
    std::string error;
    auto asset = world.subsystem<Assets>().load_asset(*c.type, c.ref, error);
    // This works in both directions: an asset for a row marked false fails just as a missing one
    // does for a row marked true. The error text is printed to show why a good reference was
    // refused.
    EXPECT_EQ(asset != nullptr, c.ok) << error;
    // Branches on the asset and not on the row's flag, so a good reference that unexpectedly fails
    // is held to the same rule about its message. The search is for the whole reference: for
    // "builtin:barrel:0.09", a message with only "builtin:barrel" would not do.
    if (!asset) {
        EXPECT_NE(error.find(c.ref), std::string::npos) << error;
    }
}

// The rows store these addresses and use them when the tests run, so asset_type() has to refer to
// an object that lives that long.
const AssetType* mesh() { return &Mesh::asset_type(); }
const AssetType* material() { return &Material::asset_type(); }
const AssetType* texture() { return &Texture::asset_type(); }

// Accepted forms stand beside near misses that differ in one respect. A barrel takes two numbers
// and is refused with one; a roof takes four and is refused with three. A road needs at least two
// pairs, so "0,0" and the odd "0,0,1" both fail. For terrain, "50,8,1" loads, but swapping the
// first two or making the last negative does not; a further ":20" is accepted, while ":300", ":x"
// and one more field after it are refused. A new form needs rows of both kinds.
INSTANTIATE_TEST_SUITE_P(
    Refs, BuiltInRefs,
    ::testing::Values(
        RefCase{mesh(), "builtin:turret:1.9,0.75,2.3", true}, RefCase{mesh(), "builtin:mantlet:0.8,0.5,0.4", true},
        RefCase{mesh(), "builtin:barrel:0.09,3.6", true}, RefCase{mesh(), "builtin:turret", false},
        RefCase{mesh(), "builtin:barrel:0.09", false}, RefCase{mesh(), "builtin:walls:12,9,10", true},
        RefCase{mesh(), "builtin:roof:12,9,10,3", true}, RefCase{mesh(), "builtin:roof:12,9,10", false},
        RefCase{mesh(), "builtin:road:7:0,0,100,0", true},
        RefCase{mesh(), "builtin:road:5:0,0,10,10,20,0:400:3:5", true}, RefCase{mesh(), "builtin:road:5:0,0", false},
        RefCase{mesh(), "builtin:road:5:0,0,1", false}, RefCase{mesh(), "builtin:road:0:0,0,10,0", false},
        RefCase{mesh(), "builtin:road:5:0,0,10,0:400:3", false}, RefCase{mesh(), "builtin:belt", true},
        RefCase{mesh(), "builtin:road_wheel:0.35,0.4", true}, RefCase{mesh(), "builtin:road_wheel:0.35", false},
        RefCase{mesh(), "builtin:terrain:400:3:11", true}, RefCase{mesh(), "builtin:terrain:400:3:11:50,8,1", true},
        RefCase{mesh(), "builtin:terrain:400:3:11:50,8", false},
        RefCase{mesh(), "builtin:terrain:400:3:11:8,50,1", false},
        RefCase{mesh(), "builtin:terrain:400:3:11:50,8,-1", false},
        RefCase{mesh(), "builtin:terrain:400:3:11:50,8,1:20", true},
        RefCase{mesh(), "builtin:terrain:400:3:11:0,0,0:20", true},
        RefCase{mesh(), "builtin:terrain:400:3:11:50,8,1:300", false},
        RefCase{mesh(), "builtin:terrain:400:3:11:50,8,1:x", false},
        RefCase{mesh(), "builtin:terrain:400:3:11:50,8,1:20:1", false},
        RefCase{material(), "builtin:surface:brick:0.7,0.5,0.4", true},
        RefCase{material(), "builtin:surface:asphalt:0.5,0.5,0.5", true},
        RefCase{material(), "builtin:surface:marble:1,1,1", false}, RefCase{material(), "builtin:surface:brick", false},
        RefCase{material(), "builtin:additive:1,0.8,0.4", true}, RefCase{material(), "builtin:additive:1", false},
        RefCase{texture(), "builtin:roof_tiles", true}, RefCase{texture(), "builtin:dirt_road", true},
        RefCase{texture(), "builtin:track_links:21", true}, RefCase{texture(), "builtin:track_links:0", false},
        RefCase{texture(), "builtin:track_links:x", false}));

// Every material of one surface shares its generated texture and tints it with its own colour.
TEST(SurfaceTextures, AreSharedAndTinted) {
    World world({.echo_log = false});
    std::string error;
    // The cast is unchecked and is right only because Material's own type is asked for. A failed
    // load stays null through it and is caught by the next check.
    auto m = std::static_pointer_cast<Material>(
        world.subsystem<Assets>().load_asset(Material::asset_type(), "builtin:surface:plaster:0.9,0.8,0.7", error));
    ASSERT_NE(m, nullptr) << error;
    // Green is the middle number, and 0.8 differs from both its neighbours, so a colour read in
    // the wrong order would show here.
    EXPECT_FLOAT_EQ(m->color.g, 0.8f);
    // Needed for the comparison at the end: two missing textures would compare equal and pass as
    // shared.
    ASSERT_NE(m->main_texture(), nullptr);
    // Same world and surface but another colour, so the reference text differs and a match on the
    // whole text would not find the first material. The first one is still held, so equal texture
    // addresses mean the same object and not reused memory.
    auto again = std::static_pointer_cast<Material>(
        world.subsystem<Assets>().load_asset(Material::asset_type(), "builtin:surface:plaster:0.5,0.5,0.5", error));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->main_texture(), m->main_texture()) << "one texture for every material of a surface";
}

}  // namespace
}  // namespace tg

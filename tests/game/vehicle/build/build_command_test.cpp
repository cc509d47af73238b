// `tankgame build`: the written template loads back, and to the same objects, components and field
// values as the records form generated at load time; bad arguments and unwritable output fail clearly.
#include "game/vehicle/build/build_command.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "game/vehicle/build/own_content_folder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/vehicle/track/Create_Records.h"
#include "platform/render/material.h"
#include "platform/scene/json_values.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A content folder of its own, searched before content/, for the built files.
class BuildCommand : public ::testing::Test, protected testing::OwnContentFolder {
protected:
    // Has to come before the command or a World looks for content, since the folder is made known
    // through an environment variable of the whole process.
    void SetUp() override { make_content_folder("tg_build_test"); }
    void TearDown() override { remove_content_folder(); }
};

// Compares numbers before types, so that an integer 1 equals a float 1.0. The tolerance is 1e-4
// relative to a, but at least 1e-4 absolute: 1000 may differ by 0.1, and 0.01 by 0.0001.
bool same_json(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::fabs(x - y) <= 1e-4 * std::fmax(1.0, std::fabs(x));
    }
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    // Looking up a's keys in b is enough: the sizes are already equal, so b can have no key that a
    // lacks.
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.contains(it.key()) || !same_json(*it, b[it.key()])) return false;
        return true;
    }
    return a == b;
}

// Assets made by code compare by what they hold, since the built file names them by a file.
bool same_asset(const FieldInfo& f, const void* a, const void* b) {
    auto x = f.asset_ops.get(a), y = f.asset_ops.get(b);
    // Two empty references match; an empty one against a set one does not.
    if (!x || !y) return !x && !y;
    // Meshes match by vertex count, index count and bounds, not vertex by vertex, so a difference
    // inside the same box goes unnoticed here.
    if (f.asset->kind == "mesh") {
        const auto &m = *static_cast<const Mesh*>(x.get()), &n = *static_cast<const Mesh*>(y.get());
        return m.vertices.size() == n.vertices.size() && m.indices.size() == n.indices.size() &&
               length(m.bounds.center - n.bounds.center) < 1e-5f && length(m.bounds.extents - n.bounds.extents) < 1e-5f;
    }
    if (f.asset->kind == "material") {
        const Color c = static_cast<const Material*>(x.get())->color, d = static_cast<const Material*>(y.get())->color;
        return c.r == d.r && c.g == d.g && c.b == d.b && c.a == d.a;
    }
    // Other kinds of asset must be the same object in both trees; an equal copy does not count.
    return x == y;
}

// Both pointers are the address of the field itself, not of its owner. Records recurse with the
// path extended, and assets and lists of assets go through same_asset. What remains, lists of
// records included, is compared as JSON.
void compare_fields(const FieldInfo& f, const void* a, const void* b, const std::string& where) {
    if (f.kind == FieldKind::Asset) {
        EXPECT_TRUE(same_asset(f, a, b)) << where;
    } else if (f.kind == FieldKind::Record) {
        for (const FieldInfo& sub : f.record->fields)
            compare_fields(sub, sub.address(a), sub.address(b), where + "." + sub.name);
    } else if (f.kind == FieldKind::List && f.element->kind == FieldKind::Asset) {
        // The assertion leaves this call on unequal sizes, so the loop below cannot index past the
        // end of the shorter list.
        ASSERT_EQ(f.list.size(a), f.list.size(b)) << where;
        for (size_t i = 0; i < f.list.size(a); ++i)
            EXPECT_TRUE(same_asset(*f.element, f.list.at(const_cast<void*>(a), i), f.list.at(const_cast<void*>(b), i)))
                << where << "[" << i << "]";
    } else {
        // Both trees are template tops of the same name, so references read as the same paths.
        const json x = field_to_json(f, a, nullptr), y = field_to_json(f, b, nullptr);
        EXPECT_TRUE(same_json(x, y)) << where << ": " << x.dump() << " vs " << y.dump();
    }
}

// Walks both trees in step, pairing components and children by index, so their order has to match
// too. A failed ASSERT ends the call for this object and its subtree, while the caller goes on
// with the next sibling.
void compare_trees(const GameObject& a, const GameObject& b) {
    const std::string where = a.path();
    ASSERT_EQ(a.name(), b.name()) << where;
    EXPECT_EQ(a.tag(), b.tag()) << where;
    EXPECT_EQ(a.layer(), b.layer()) << where;
    EXPECT_EQ(a.active_self(), b.active_self()) << where;
    EXPECT_LT(length(a.local_position() - b.local_position()), 1e-5f) << where;
    EXPECT_LT(length(a.local_scale() - b.local_scale()), 1e-5f) << where;
    const Quat qa = a.local_rotation(), qb = b.local_rotation();
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product. The limit of 0.99999 allows about half a degree.
    EXPECT_GT(std::fabs(qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w), 0.99999f) << where;
    // Construction records are left out on the generated side alone; the built tree is expected to
    // have none, which the test checks before it calls this.
    std::vector<const Component*> ca;
    for (const Component* c : a.components())
        if (!dynamic_cast<const Construction_Record*>(c)) ca.push_back(c);
    ASSERT_EQ(ca.size(), b.components().size()) << where;
    for (size_t i = 0; i < ca.size(); ++i) {
        const Component& x = *ca[i];
        const Component& y = *b.components()[i];
        ASSERT_EQ(x.type().name(), y.type().name()) << where;
        EXPECT_EQ(x.enabled(), y.enabled()) << where << " " << x.type().name();
        // One field list serves both components, which is sound because their type names were just
        // asserted equal.
        for (const FieldInfo& f : x.type().fields())
            compare_fields(f, f.address(x.type().self(x)), f.address(y.type().self(y)),
                           where + " " + x.type().name() + "." + f.name);
    }
    ASSERT_EQ(a.child_count(), b.child_count()) << where;
    for (int i = 0; i < a.child_count(); ++i) compare_trees(*a.child(i), *b.child(i));
}

class BuildVehicle : public BuildCommand, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(BuildVehicle, WritesATemplateThatLoadsToTheGeneratedObjects) {
    const std::string source = std::string("vehicles/") + GetParam() + ".json";
    // Lies inside the test's own content folder, so the result can be loaded as
    // "built/<name>.json" and the generated meshes have a place to go.
    const fs::path out = dir_ / "built" / (std::string(GetParam()) + ".json");
    ASSERT_EQ(run_build_command({source, "-o", out.string()}), 0);
    ASSERT_TRUE(fs::is_regular_file(out));
    World world({.echo_log = false});
    // The file is checked before it is loaded, and each problem becomes a failure with its own
    // text.
    const auto problems = world.subsystem<Assets>().check_file(out);
    for (const auto& p : problems) ADD_FAILURE() << p.text();
    world.begin_edit();
    GameObject* generated = load_template(world, source);
    GameObject* built = load_template(world, "built/" + std::string(GetParam()) + ".json");
    ASSERT_NE(generated, nullptr);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->get_in_children<Construction_Record>(true), nullptr);
    // Compared before end_edit, so both trees are seen as loaded, with no world step having moved
    // anything.
    compare_trees(*generated, *built);
    world.end_edit();
}

// Runs the test once for each name; a new name needs a template of that name under vehicles/.
INSTANTIATE_TEST_SUITE_P(ReferenceVehicles, BuildVehicle,
                         ::testing::Values("truck", "p45", "medium_tank", "medium_tank_static", "medium_tank_scroll"));

TEST_F(BuildCommand, BadArgumentsAndMissingTemplatesFail) {
    const std::string out = (dir_ / "out.json").string();
    // Exit code 2 stands for a wrong command line: no source, no -o, -o without a path, two
    // sources or an unknown option. Well-formed arguments whose template cannot be loaded give 1,
    // as in the last two calls.
    EXPECT_EQ(run_build_command({}), 2);
    EXPECT_EQ(run_build_command({"vehicles/truck.json"}), 2);
    EXPECT_EQ(run_build_command({"vehicles/truck.json", "-o"}), 2);
    EXPECT_EQ(run_build_command({"vehicles/truck.json", "vehicles/p45.json", "-o", out}), 2);
    EXPECT_EQ(run_build_command({"vehicles/truck.json", "--frobnicate", "-o", out}), 2);
    EXPECT_EQ(run_build_command({"vehicles/no_such_vehicle.json", "-o", out}), 1);
    EXPECT_EQ(run_build_command({"../outside.json", "-o", out}), 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(BuildCommand, GeneratedMeshesNeedAnOutputInsideAContentFolder) {
    // A sibling of the content folder rather than a part of it. The process ID keeps runs at the
    // same time apart, and the removal clears what an earlier run may have left.
    const fs::path elsewhere = fs::temp_directory_path() / ("tg_build_elsewhere_" + std::to_string(::getpid()));
    fs::remove_all(elsewhere);
    EXPECT_EQ(run_build_command({"vehicles/truck.json", "-o", (elsewhere / "truck.json").string()}), 1);
    EXPECT_FALSE(fs::exists(elsewhere / "truck.json"));
    fs::remove_all(elsewhere);
}

TEST_F(BuildCommand, ABadTemplateFailsAndWritesNothing) {
    fs::create_directories(dir_ / "vehicles");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it. It is valid JSON and fails through its unknown component type.
    std::ofstream(dir_ / "vehicles" / "broken.json")
        << R"({"objects": [{"name": "X", "components": [{"type": "No_Such_CS"}]}]})";
    const fs::path out = dir_ / "broken_built.json";
    EXPECT_EQ(run_build_command({"vehicles/broken.json", "-o", out.string()}), 1);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace tg

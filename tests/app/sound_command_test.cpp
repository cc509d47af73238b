// `tankgame sound`: the effect sounds in content/ are what their recipe file makes, byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/sound_command.h"

namespace tg {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored, which an exact comparison needs. A file that cannot be
// opened gives an empty string, so the caller has to check first that it exists.
std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every recipe file in content/sounds/ remakes its WAV files exactly.
class SoundCommandRecipes : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(SoundCommandRecipes, TheSoundsInContentAreRemadeExactlyFromTheirRecipes) {
    const auto [recipes, expected] = GetParam();
    // The process id and the recipe's stem keep the two cases apart when they run at once in
    // separate processes: effects.json writes to a folder ending in _effects.
    const fs::path out = fs::temp_directory_path() /
                         ("tg_sound_test_" + std::to_string(::getpid()) + "_" + fs::path(recipes).stem().string());
    fs::create_directories(out);
    ASSERT_EQ(run_sound_command({recipes, "-o", out.string()}), 0);
    int compared = 0;
    for (const auto& e : fs::directory_iterator(out)) {
        const fs::path committed = fs::path("content/sounds") / e.path().filename();
        ASSERT_TRUE(fs::exists(committed)) << committed;
        EXPECT_EQ(bytes(e.path()), bytes(committed)) << committed;
        ++compared;
    }
    // The loop sees just the files that were made, so a recipe that wrote too few would pass it;
    // the count catches that. A sound added to a recipe needs its number raised below.
    EXPECT_EQ(compared, expected);
    fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Content, SoundCommandRecipes,
                         ::testing::Values(std::pair{"content/sounds/effects.json", 6},
                                           std::pair{"content/sounds/vehicle.json", 4}));

TEST(SoundCommandTest, BadArgumentsAndRecipesFail) {
    EXPECT_EQ(run_sound_command({}), 2);
    EXPECT_EQ(run_sound_command({"no/such/file.json"}), 1);
    const fs::path bad = fs::temp_directory_path() / ("tg_sound_bad_" + std::to_string(::getpid()) + ".json");
    std::ofstream(bad) << R"({"sounds": [{"name": "x", "file": "../x.wav", "layers": [{}]}]})";
    // The temporary stream above closes at the end of its statement, so the recipe is fully on
    // disk here.
    EXPECT_EQ(run_sound_command({bad.string()}), 1);
    fs::remove(bad);
}

}  // namespace
}  // namespace tg

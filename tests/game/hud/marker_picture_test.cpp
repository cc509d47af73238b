// The markers as they are drawn: a foe ahead marked in red on the top strip above it, a friend off to
// the left marked in blue on the left edge, turned upright; nothing drawn for the player's own tank.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud/hud_scene.h"

namespace tg {
namespace {

using testing::HudScene;
using testing::LightVehicle;
using testing::LightVehicleOptions;

// Pixels of a region (x from the left, y from the top) within `tol` of a colour.
int count_near(const PixelImage& img, int x0, int y0, int w, int h, Color c, float tol = 0.15f) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const Color p = img.pixel(x, y);
            if (std::fabs(p.r - c.r) < tol && std::fabs(p.g - c.g) < tol && std::fabs(p.b - c.b) < tol) ++n;
        }
    return n;
}

TEST(MarkerPicture, AFoeAheadIsARedMarkOnTheTopStripAndAFriendAsideABlueOneOnTheEdge) {
    HudScene s;
    s.camera->clear_color = Color{0.3f, 0.3f, 0.3f, 1};
    s.vehicle(LightVehicleOptions{}.named("Player").at(Vec3{0, -5, 0}));
    LightVehicle foe = s.vehicle(LightVehicleOptions{}.named("Foe").with_id(2).hostile().at(Vec3{20, 0, 100}));
    s.vehicle(LightVehicleOptions{}.named("Friend").with_id(3).at(Vec3{-100, 0, 20}));
    s.frame(2);
    auto img = s.world.subsystem<Renderer>().capture();
    if (!img) GTEST_SKIP() << "no offscreen rendering here: " << s.world.subsystem<Renderer>().last_error();
    ASSERT_EQ(img->width, 1280);
    const Vec3 p = s.camera->world_to_screen_point(foe.hull->position());
    const int fx = int(std::lround(p.x));
    // The foe's marker: 24 x 12 pixels centred 14 below the top edge, above the foe.
    const int top = 14 - 6;
    EXPECT_GT(count_near(*img, fx - 10, top + 1, 20, 10, Color::red()), 180);
    EXPECT_EQ(count_near(*img, fx - 40, top, 20, 12, Color::red()), 0);
    EXPECT_EQ(count_near(*img, fx - 10, top + 20, 20, 12, Color::red()), 0);
    // The friend's: turned sideways (12 wide, 24 tall) 28 from the left edge, at the height its
    // distance gives (from the bottom).
    const float d = length(Vec3{-100, 0, 20});
    const int fy = 720 - int(std::lround((std::min(d / 500, 1.0f) * 0.7f + 0.2f) * 720));
    EXPECT_GT(count_near(*img, 28 - 5, fy - 10, 10, 20, Color::blue()), 180);
    EXPECT_EQ(count_near(*img, 28 + 10, fy - 10, 10, 20, Color::blue()), 0);
    // Nothing else is marked: no red or blue anywhere below the top strip but the friend's mark.
    EXPECT_EQ(count_near(*img, 60, 40, 1220, 680, Color::red()), 0);
    EXPECT_EQ(count_near(*img, 60, 40, 1220, 680, Color::blue()), 0);
}

}  // namespace
}  // namespace tg

/*
 * Checks that opening a window without a display returns null and gives a reason, skipping itself
 * where a display is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/window.h"

namespace tg {
namespace {

TEST(Window, WithoutADisplayOpeningFailsWithAClearReason) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as no display.
    if ((x11 && *x11) || (wayland && *wayland)) GTEST_SKIP() << "a display is available; this checks the headless case";
    std::string error;
    EXPECT_EQ(Window::open(WindowSettings{}, &error), nullptr);
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

}  // namespace
}  // namespace tg

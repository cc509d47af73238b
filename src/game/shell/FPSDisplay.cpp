#include "game/shell/FPSDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/math/rect.h"
#include "platform/ui/imm.h"
#include "platform/world/world.h"

namespace tg {

void FPSDisplay::on_start() { start_routine("FPS"); }

void FPSDisplay::on_update() {
    // The rate the frame would have at time scale 1: a paused game adds 0 / 0.
    const Time& t = world().time();
    accum += t.scale() / t.delta();
    ++frames;
}

Routine FPSDisplay::FPS() {
    for (;;) {
        fps = accum / float(frames);
        // A period that measured nothing (the first, before any frame) gives 0 / 0; printf would show
        // that as "-nan" or "nan" depending on the sign bit the division happened to leave.
        if (std::isnan(fps)) {
            sFPS = "NaN";
        } else {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(nbDecimal, 0, 10), double(fps));
            sFPS = buffer;
        }
        // Frame times are floats, so a frame of 1/30 s measures a hair under 30: the thresholds allow
        // for that, and a steady 30 (or 10) shows as exactly that.
        constexpr float kTolerance = 1e-5f;
        if (fps >= 30 * (1 - kTolerance))
            color = Color{0, 1, 0, 1};
        else if (fps > 10 * (1 + kTolerance))
            color = Color{1, 0, 0, 1};
        else
            color = Color{1, 0.92156863f, 0.015686275f, 1};
        accum = 0;
        frames = 0;
        co_await wait_seconds(frequency);
    }
}

void FPSDisplay::on_gui() {
    imm::set_color(world(), updateColor ? color : Color::white());
    const imm::LabelStyle style{Color::white(), 25, TextAlign::MiddleCenter};
    const Rect at{startRect.x, startRect.y, startRect.z, startRect.w};
    const Rect moved = imm::window(
        world(), 0, at, "",
        [&] {
            imm::label(Rect{0, 0, at.width, at.height}, sFPS, style);
        },
        allowDrag);
    startRect = Vec4{moved.x, moved.y, moved.width, moved.height};
    imm::set_color(world(), Color::white());
}

TG_COMPONENT(FPSDisplay, "FPSDisplay") {
    t.field("startRect", &FPSDisplay::startRect);
    t.field("updateColor", &FPSDisplay::updateColor);
    t.field("allowDrag", &FPSDisplay::allowDrag);
    t.field("frequency", &FPSDisplay::frequency);
    t.field("nbDecimal", &FPSDisplay::nbDecimal);
    t.handler<&FPSDisplay::FPS>("FPS");
}

}  // namespace tg

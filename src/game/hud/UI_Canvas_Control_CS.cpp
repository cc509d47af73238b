/*
 * Flips a canvas on each press of Delete, starting from the state found at start, so the first
 * press hides a visible canvas.
 */
#include "game/hud/UI_Canvas_Control_CS.h"

#include "platform/input/input.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {

void UI_Canvas_Control_CS::on_start() {
    thisCanvas = object().get<Canvas>();
    isEnabled = thisCanvas && thisCanvas->enabled();
}

void UI_Canvas_Control_CS::on_update() {
    if (!world().subsystem<Input>().get_key_down(Key::Delete)) return;
    isEnabled = !isEnabled;
    // Without a canvas only the flag changes.
    if (Canvas* canvas = thisCanvas.get()) canvas->set_enabled(isEnabled);
}

TG_COMPONENT(UI_Canvas_Control_CS, "UI_Canvas_Control_CS") {}

}  // namespace tg

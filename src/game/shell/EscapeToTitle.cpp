/*
 * Polls Escape once per update and sends it down the same path as a button, `ToTitle`, which hands
 * the scene number to the loader as decimal text.
 */
#include "game/shell/EscapeToTitle.h"

#include <string>

#include "platform/input/input.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {

void EscapeToTitle::on_update() {
    if (world().subsystem<Input>().get_key_down(Key::Escape)) ToTitle();
}

void EscapeToTitle::ToTitle() { load_scene(world(), std::to_string(titleScene)); }

TG_COMPONENT(EscapeToTitle, "EscapeToTitle") {
    t.field("titleScene", &EscapeToTitle::titleScene);
    t.handler<&EscapeToTitle::ToTitle>("ToTitle");
}

}  // namespace tg

#pragma once
// Lets the player hide and show a whole heads-up display canvas with the Delete key.
#include "platform/world/component.h"

namespace tg {

class Canvas;

class UI_Canvas_Control_CS : public Component {
public:
    void on_start() override;
    void on_update() override;

private:
    Ref<Canvas> thisCanvas;
    bool isEnabled = false;
};

}  // namespace tg

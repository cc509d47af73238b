#pragma once
// The way back to the title from any scene: Escape, or a button bound to `ToTitle`.
#include "platform/world/component.h"

namespace tg {

class EscapeToTitle : public Component {
public:
    int titleScene = 0;

    void on_update() override;
    void ToTitle();
};

}  // namespace tg

#pragma once
// A heads-up display line naming one computer-controlled vehicle and what its driver is doing:
// searching, attacking, having lost sight of its target (with the countdown before it gives up), or
// dead. The driver finds the label given in its vehicle's settings and hands itself over.
#include <string>

#include "platform/math/color.h"
#include "platform/world/component.h"

namespace tg {

class AI_CS;
class Drive_Orders;
class Text;

class UI_AIState_Control_CS : public Component {
public:
    Color Color_Attack{1, 0, 0, 1};
    Color Color_Lost{1, 0, 1, 1};
    Color Color_Dead{0, 0, 0, 1};

    void on_create() override;
    void on_late_update() override;

    // Called by the driver at its start, and the handler of its Get_AI introduction.
    void Get_AI(Ref<Drive_Orders> script);
    void Dead();

    // The whole seconds a lost-target countdown shows: rounded up.
    static int Countdown(float losingCount);

private:
    void Show(int state, int count);

    Ref<AI_CS> aiScript;
    Color defaultColor;
    Ref<Text> thisText;
    // What the text shows now, so that it is only rewritten when that changes.
    int shownState = -1;
    int shownCount = 0;
};

}  // namespace tg

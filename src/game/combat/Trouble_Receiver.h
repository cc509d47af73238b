#pragma once
// A part that a hit can put out of action for a while: the traverse on a turret base and the firing
// on a cannon base, in the turret module above this one. The damage model reaches them through this.
#include "platform/world/component.h"

namespace tg {

class Trouble_Receiver : public Component {
public:
    // Out of action for `count` seconds; false (and the time not extended) while it already is.
    virtual bool Trouble(float count) = 0;
};

TG_COMPONENT_INTERFACE(Trouble_Receiver);

}  // namespace tg

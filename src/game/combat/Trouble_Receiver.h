#pragma once
// A part that a hit can put out of action for a while: the traverse on a turret base and the firing
// on a cannon base, in the turret module above this one. The damage model reaches them through this,
// and the trouble itself (the flag and the wait that clears it) is kept here, once for both.
#include "platform/world/component.h"

namespace tg {

class Trouble_Receiver : public Component {
public:
    // Out of action for `count` seconds of game time (so the game speed scales the wait); false, and
    // the time not extended, while it already is.
    virtual bool Trouble(float count);
    bool is_trouble() const { return isTrouble; }

protected:
    bool isTrouble = false;

private:
    Routine Trouble_Count(float count);
};

TG_COMPONENT_INTERFACE(Trouble_Receiver);

}  // namespace tg

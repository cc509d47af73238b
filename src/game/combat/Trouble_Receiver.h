#pragma once
// What the damage model needs of the parts that hold a turret or gun in trouble: the traverse on a
// turret base, the firing on a cannon base. They live in the turret module above this one and derive
// from this.
#include "platform/world/component.h"

namespace tg {

class Trouble_Receiver : public Component {
public:
    // Puts the part out of action for `count` seconds. False, and nothing changes, while a trouble is
    // already running: a second hit neither extends it nor shows it twice.
    virtual bool Trouble(float count) = 0;
    // Which of a turret's parts this is: the traverse answers for the turret part, the firing for the
    // cannon and barrel parts.
    enum class Kind { Traverse, Firing };
    virtual Kind Trouble_Kind() const = 0;
};

}  // namespace tg

#include "platform/world/routine.h"

#include "platform/world/world.h"

namespace tg {

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    // A routine that was never handed to a component is simply dropped.
    if (h_) h_.destroy();
}

void RoutineWait::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    if (p.world) p.world->suspend_routine(h, kind, seconds);
}

}  // namespace tg

#pragma once
// Turns a vehicle tree into a model for display, without its physics and its vehicle components, so
// that a showroom can turn the whole vehicle as one piece. It names the template of the vehicle it
// shows, for the scenes where the player then drives the one chosen.
#include <string>

#include "platform/world/component.h"

namespace tg {

class DisplayModel : public Component {
public:
    std::string vehicle;  // content path of the vehicle's template

    void on_create() override;
};

}  // namespace tg

#pragma once
// Turns a vehicle tree into a model for display, without its physics and its vehicle components, so
// that a showroom can turn the whole vehicle as one piece.
#include "platform/world/component.h"

namespace tg {

class DisplayModel : public Component {
public:
    void on_create() override;
};

}  // namespace tg

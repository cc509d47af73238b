#pragma once
// Lights for the lit shading: directional lights shine along their object's forward axis, point
// lights fall off to nothing at their range.
#include "platform/math/color.h"
#include "platform/world/component.h"

namespace tg {

enum class LightType { Directional, Point };

class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;

    void on_enable() override;

private:
    friend class Renderer;
    bool registered_ = false;
};

}  // namespace tg

#pragma once
// A small draggable window that shows the frame rate, coloured by how good it is: green at 30 frames
// per second or more, red between 10 and 30, yellow at 10 or below (and before anything was measured).
#include <string>

#include "platform/math/color.h"
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class FPSDisplay : public Component {
public:
    Vec4 startRect{10, 10, 220, 90};  // x, y, width, height in pixels from the top left
    bool updateColor = true;
    bool allowDrag = true;
    float frequency = 0.5f;
    int nbDecimal = 1;

    void on_start() override;
    void on_update() override;
    void on_gui() override;
    Routine FPS();

    float GetFps() const { return fps; }
    const std::string& text() const { return sFPS; }
    Color text_color() const { return color; }

private:
    float accum = 0;
    int frames = 0;
    Color color = Color::white();
    std::string sFPS;
    float fps = 0;
};

}  // namespace tg

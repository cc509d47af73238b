#pragma once
// The line of the heads-up display that shows scenario messages, as a scenario event hands it one.
// The display itself (UI_Text_Control_CS) lives in the hud module above this one.
#include <string>

#include "platform/math/color.h"
#include "platform/world/component.h"

namespace tg {

class Message_Display : public Component {
public:
    // The scene name of the display component that an event adds to a text object without one.
    static constexpr const char* kComponentName = "UI_Text_Control_CS";

    // Queues a message: it fades in, stays `tempTime` seconds and fades out. The colour's alpha is
    // the fades'.
    virtual void Receive_Text(const std::string& tempString, Color tempColor, float tempTime) = 0;
};

TG_COMPONENT_INTERFACE(Message_Display);

}  // namespace tg

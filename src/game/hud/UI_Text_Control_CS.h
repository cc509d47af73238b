#pragma once
// The scenario message line of the heads-up display: one message at a time fades in, holds for its
// own time and fades out; messages that arrive meanwhile wait in order, and each arrival cuts the
// hold of the message on screen short so that the queue keeps moving.
#include <deque>
#include <string>

#include "game/events/Message_Display.h"
#include "platform/math/color.h"

namespace tg {

class Text;

// One queued message.
struct TextProp {
    TextProp(std::string tempString, Color tempColor, float tempTime)
        : textString(std::move(tempString)), textColor(tempColor), displayTime(tempTime) {}
    std::string textString;
    Color textColor;  // its alpha is the fades'
    float displayTime;
};

class UI_Text_Control_CS : public Message_Display {
public:
    float Fade_In_Time = 1;
    float Fade_Out_Time = 1;

    void on_start() override;
    void on_update() override;

    void Receive_Text(const std::string& tempString, Color tempColor, float tempTime) override;

    // Stepped routines; each starts the next when it ends.
    Routine Fade_In();
    Routine Keep_Displaying();
    Routine Fade_Out();

    size_t queued() const { return textList.size(); }
    bool is_displaying() const { return isDisplaying; }
    bool is_waiting() const { return isWaiting; }

private:
    void Set_Alpha(Color c, float alpha);

    Ref<Text> thisText;
    std::deque<TextProp> textList;
    bool isDisplaying = false;
    bool isWaiting = false;
};

}  // namespace tg

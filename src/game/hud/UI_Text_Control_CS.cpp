/*
 * Shows queued messages one at a time. Receive_Text appends to the queue and on_update starts the
 * front entry when nothing is displaying. Fade_In, Keep_Displaying and Fade_Out then start one
 * another in turn, and the last removes the entry and clears isDisplaying, which lets on_update
 * take the next.
 */
#include "game/hud/UI_Text_Control_CS.h"

#include "platform/math/mathf.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {

void UI_Text_Control_CS::on_start() { thisText = object().get<Text>(); }

void UI_Text_Control_CS::Receive_Text(const std::string& tempString, Color tempColor, float tempTime) {
    textList.emplace_back(tempString, tempColor, tempTime);
    // A message arriving during a display cuts the current hold short; one arriving while idle
    // does not.
    if (isDisplaying) isWaiting = true;
}

void UI_Text_Control_CS::on_update() {
    if (textList.empty() || isDisplaying) return;
    isDisplaying = true;
    if (Text* text = thisText.get()) {
        text->text = textList.front().textString;
        text->color = textList.front().textColor;
    }
    start_routine(Fade_In(), "Fade_In");
}

void UI_Text_Control_CS::Set_Alpha(Color c, float alpha) {
    c.a = alpha;
    if (Text* text = thisText.get()) text->color = c;
}

Routine UI_Text_Control_CS::Fade_In() {
    float count = 0;
    const Color color = thisText ? thisText->color : Color::white();
    // A fade time of 0 skips the loop, so the division never sees it. Halfway through, at 0.25 of
    // 0.5 seconds, alpha is 0.5.
    while (count < Fade_In_Time) {
        Set_Alpha(color, clamp01(count / Fade_In_Time));
        count += world().time().delta();
        co_await next_frame();
    }
    Set_Alpha(color, 1);
    start_routine(Keep_Displaying(), "Keep_Displaying");
}

Routine UI_Text_Control_CS::Keep_Displaying() {
    float count = 0;
    // The entry stays at the front until the fade-out ends, because its display time is read here
    // every frame.
    while (!textList.empty() && count < textList.front().displayTime) {
        if (isWaiting) {
            isWaiting = false;
            break;
        }
        count += world().time().delta();
        co_await next_frame();
    }
    start_routine(Fade_Out(), "Fade_Out");
}

Routine UI_Text_Control_CS::Fade_Out() {
    float count = 0;
    const Color color = thisText ? thisText->color : Color::white();
    while (count < Fade_Out_Time) {
        Set_Alpha(color, 1 - clamp01(count / Fade_Out_Time));
        count += world().time().delta();
        co_await next_frame();
    }
    Set_Alpha(color, 0);
    if (!textList.empty()) textList.pop_front();
    isDisplaying = false;
}

TG_COMPONENT(UI_Text_Control_CS, "UI_Text_Control_CS") {
    t.field("Fade_In_Time", &UI_Text_Control_CS::Fade_In_Time);
    t.field("Fade_Out_Time", &UI_Text_Control_CS::Fade_Out_Time);
}

}  // namespace tg

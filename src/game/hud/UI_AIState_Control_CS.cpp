/*
 * Keeps one text line in step with a computer driver. Get_AI supplies the driver, on_late_update
 * turns its current action into a state each frame, and Show rewrites the text only when state or
 * countdown changes. Dead ends this until another Get_AI.
 */
#include "game/hud/UI_AIState_Control_CS.h"

#include <charconv>
#include <cmath>

#include "game/ai/AI_CS.h"
#include "game/core/game_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {

namespace {
// Values start at 0, which leaves -1 in shownState free to mean that nothing has been shown yet.
enum State { kSearch, kAttack, kLost, kDead };
}  // namespace

void UI_AIState_Control_CS::on_create() {
    thisText = object().get<Text>();
    if (const Text* text = thisText.get()) defaultColor = text->color;
}

// A driver that is not an AI_CS casts to null, and the label then stays as it is. Resetting to -1
// forces the next Show to write, even for an equal state, since the name may differ.
void UI_AIState_Control_CS::Get_AI(Ref<Drive_Orders> script) {
    aiScript = dynamic_cast<AI_CS*>(script.get());
    shownState = -1;
}

// Rounding up turns 4.2 into 5 and 0.3 into 1, so 0 appears only once the count has run out.
int UI_AIState_Control_CS::Countdown(float losingCount) { return int(std::ceil(losingCount)); }

void UI_AIState_Control_CS::on_late_update() {
    const AI_CS* ai = aiScript.get();
    if (!ai || shownState == kDead) return;
    if (ai->Action_Type == 0)
        Show(kSearch, 0);
    else if (ai->Detect_Flag)
        Show(kAttack, 0);
    else
        Show(kLost, Countdown(ai->Losing_Count));
}

void UI_AIState_Control_CS::Dead() {
    // The driver may already be gone; its last name is what the label was showing.
    Show(kDead, 0);
    // Cleared after Show, which still takes the name from the driver if it exists.
    aiScript = nullptr;
}

void UI_AIState_Control_CS::Show(int state, int count) {
    Text* text = thisText.get();
    if (!text || (state == shownState && count == shownCount)) return;
    const AI_CS* ai = aiScript.get();
    if (state == kDead && !ai && shownState < 0) return;  // never showed a driver: nothing to name
    // Rebuilt in place: once the line has grown to its longest form it never allocates again.
    if (ai) {
        text->text.assign(ai->Tank_Name);
    } else {
        // The last separator is the one Show added, so a name holding " = " itself survives: "A =
        // B = Lost : 5" is cut to "A = B".
        const size_t eq = text->text.rfind(" = ");
        if (eq != std::string::npos) text->text.resize(eq);
    }
    switch (state) {
        case kSearch:
            text->text += " = Search";
            text->color = defaultColor;
            break;
        case kAttack:
            text->text += " = Attack";
            text->color = Color_Attack;
            break;
        case kLost: {
            text->text += " = Lost : ";
            // The longest int takes 11 characters, so the conversion always fits.
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
            text->text.append(digits, end);
            text->color = Color_Lost;
            break;
        }
        default:
            text->text += " = Dead";
            text->color = Color_Dead;
            break;
    }
    shownState = state;
    shownCount = count;
}

TG_COMPONENT(UI_AIState_Control_CS, "UI_AIState_Control_CS") {
    t.field("Color_Attack", &UI_AIState_Control_CS::Color_Attack);
    t.field("Color_Lost", &UI_AIState_Control_CS::Color_Lost);
    t.field("Color_Dead", &UI_AIState_Control_CS::Color_Dead);
    t.handler<&UI_AIState_Control_CS::Get_AI>(msg::Get_AI);
    t.handler<&UI_AIState_Control_CS::Dead>(msg::Dead);
}

}  // namespace tg

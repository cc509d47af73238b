#pragma once
// The AI's contact sensor: a trigger volume on a child of the AI object, usually just ahead of the
// hull. A body that stays in it holds the AI's drive order at 0, and one that stays longer than the
// AI's Stuck_Count makes the AI try to escape (AI_CS::Escape_Stuck).
#include "game/ai/AI_CS.h"
#include "platform/world/component.h"

namespace tg {

class AI_CS;
class Collider;

class AI_Hand_CS : public Component {
public:
    bool Is_Working = false;

    void on_start() override;
    void on_update() override;
    void on_trigger_stay(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void Get_AI(Ref<Drive_Orders> ai) { aiScript = dynamic_cast<AI_CS*>(ai.get()); }

    bool is_touching() const { return isTouching; }
    float touch_count() const { return touchCount; }

private:
    bool isTouching = false;
    float touchCount = 0;
    Ref<Collider> touchCollider;
    Ref<AI_CS> aiScript;
};

}  // namespace tg

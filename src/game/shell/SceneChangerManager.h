#pragma once
// Moves the game between scenes by their number in the scene list: from a button, or on its own
// after a delay.
#include "platform/world/component.h"

namespace tg {

class SceneChangerManager : public Component {
public:
    int sceneNumber = 0;
    bool isAutoNext = false;
    float autoNextTime = 0;

    void on_start() override;

    void SceneChanger();
    void SceneChangerWithValue(int sceneValue);
};

}  // namespace tg

#pragma once
// Moves the game between scenes by their number in the scene list: from a button, or on its own
// after a delay. A changer in the showroom carries the vehicle selected there into the scenes it
// opens: it keeps the choice with the scene manager, under `choiceName`, as it changes the scene.
#include <string>

#include "platform/world/component.h"

namespace tg {

class CarRotate;

class SceneChangerManager : public Component {
public:
    int sceneNumber = 0;
    bool isAutoNext = false;
    float autoNextTime = 0;
    Ref<CarRotate> showroom;  // none: nothing is chosen on the way
    std::string choiceName = "Player_Vehicle";

    void on_start() override;

    void SceneChanger();
    void SceneChangerWithValue(int sceneValue);

private:
    void Keep_Choice();
};

}  // namespace tg

#pragma once
// The vehicle showroom: a row of models of which one is selected. The selected model spins on the
// spot, a label names it, and the scene's camera rig glides along the row to bring it into view. Two
// on-screen buttons step the selection through `Right` and `Left`.
#include <string>
#include <vector>

#include "platform/ui/widgets.h"
#include "platform/world/component.h"

namespace tg {

class CarRotate : public Component {
public:
    float rotateSpeed = 10;  // degrees per second
    Ref<Text> CarNameUI;
    Ref<GameObject> root;
    std::vector<Ref<GameObject>> cars;

    void on_start() override;
    void on_update() override;

    void Right();
    void Left();
    // The argument is not used: the selection is always `currentCar`.
    void ActiveCurrentCar(int current);

    int current_car() const { return currentCar; }
    // The template of the selected vehicle, as its model names it; empty when it names none.
    std::string selected_vehicle() const;

private:
    int currentCar = 0;
    Vec3 position;
};

}  // namespace tg

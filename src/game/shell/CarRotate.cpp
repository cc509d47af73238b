/*
 * Keeps one index, `currentCar`, which the buttons move and the frame update reads to spin that
 * model and ease the rig towards it. `Right` and `Left` change the index first and then call
 * `ActiveCurrentCar`, which refreshes the label and turns the other models back. The rig's place
 * at start is stored once and stays the base for its later targets.
 */
#include "game/shell/CarRotate.h"

#include <algorithm>
#include <string>

#include "game/shell/DisplayModel.h"
#include "platform/world/world.h"

namespace tg {

void CarRotate::on_start() {
    if (GameObject* rig = root.get()) position = rig->position();
}

void CarRotate::on_update() {
    if (cars.empty() || currentCar < 0 || currentCar >= int(cars.size())) return;
    GameObject* selected = cars[size_t(currentCar)].get();
    if (!selected) return;
    const float dt = world().time().delta();
    selected->rotate(Vec3{0, rotateSpeed * dt, 0});
    if (GameObject* rig = root.get()) {
        // The model's z is added to the rig's starting z: a rig that started at 10 goes to 40 for
        // a model at 80.
        const Vec3 target{position.x, position.y, position.z + selected->position().z - 50};
        rig->set_position(lerp(rig->position(), target, std::clamp(dt * 10, 0.0f, 1.0f)));
    }
}

void CarRotate::Right() {
    if (cars.empty()) return;
    // Wraps at the low end: with three cars, index 0 goes to 2.
    currentCar = currentCar - 1 < 0 ? int(cars.size()) - 1 : currentCar - 1;
    ActiveCurrentCar(currentCar);
}

void CarRotate::Left() {
    if (cars.empty()) return;
    currentCar = currentCar + 1 >= int(cars.size()) ? 0 : currentCar + 1;
    ActiveCurrentCar(currentCar);
}

void CarRotate::ActiveCurrentCar(int /*current*/) {
    for (int i = 0; i < int(cars.size()); ++i) {
        GameObject* car = cars[size_t(i)].get();
        if (i == currentCar) {
            if (Text* label = CarNameUI.get()) label->text = "Vehicle " + std::to_string(currentCar + 1);
        } else if (car) {
            // Drops whatever angle the spin had left on a model that is not selected.
            car->set_euler_angles(Vec3{0, 270, 0});
        }
    }
}

std::string CarRotate::selected_vehicle() const {
    if (currentCar < 0 || currentCar >= int(cars.size())) return {};
    const GameObject* car = cars[size_t(currentCar)].get();
    const DisplayModel* model = car ? car->get<DisplayModel>() : nullptr;
    return model ? model->vehicle : std::string();
}

TG_COMPONENT(CarRotate, "CarRotate") {
    t.field("rotateSpeed", &CarRotate::rotateSpeed);
    t.field("CarNameUI", &CarRotate::CarNameUI);
    t.field("root", &CarRotate::root);
    t.field("cars", &CarRotate::cars);
    t.handler<&CarRotate::Right>("Right");
    t.handler<&CarRotate::Left>("Left");
    t.handler<&CarRotate::ActiveCurrentCar>("ActiveCurrentCar");
}

}  // namespace tg

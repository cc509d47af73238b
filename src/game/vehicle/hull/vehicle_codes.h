#pragma once
// The game's codes as names: control schemes, turning schemes, layers and ray-cast masks. Scene
// files keep them as ints; the code compares and builds them by these names.
namespace tg {

// Control schemes (a vehicle's input type).
namespace input_type {
constexpr int kKeyboard = 0;
constexpr int kStick = 1;
constexpr int kTrigger = 2;
constexpr int kStickAndTrigger = 3;
constexpr int kMouse = 4;
constexpr int kEasyMouse = 5;
constexpr int kAI = 10;  // the components follow the vehicle's computer driver
}  // namespace input_type

// The schemes that steer through the drive control's turning scheme; only they are sent one.
constexpr bool uses_turn_type(int inputType) {
    return inputType == input_type::kKeyboard || inputType == input_type::kStick || inputType == input_type::kEasyMouse;
}

// The drive control's turning schemes.
namespace turn_type {
constexpr int kEasy = 0;
constexpr int kClassic = 1;
}  // namespace turn_type

namespace layer {
constexpr int kDefault = 0;
constexpr int kSensor = 2;  // contact sensors and trigger volumes
// The vehicle layers: wheels and running gear, belt pieces that touch nothing, and hull parts.
constexpr int kWheel = 9;
constexpr int kNoCollision = 10;
constexpr int kBody = 11;
constexpr int kLastVehicle = kBody;
}  // namespace layer

constexpr int layer_bit(int layer) { return int(1u << unsigned(layer)); }
constexpr int kEveryLayer = -1;
// What aiming, line-of-fire, shell and explosion rays hit: every layer but the sensors and the belt
// pieces that touch nothing.
constexpr int kRayMask = kEveryLayer & ~layer_bit(layer::kSensor) & ~layer_bit(layer::kNoCollision);
static_assert(kRayMask == -1029);

}  // namespace tg

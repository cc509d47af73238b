#include "game/vehicle/track/Stabilizer_CS.h"

#include <cmath>

#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/world/world.h"

namespace tg {

void Stabilizer_CS::on_start() {
    initialPosY = object().local_position().y;
    angles = object().local_euler_angles();
    direction = initialPosY > 0 ? 0 : 1;
}

namespace {
// Differences below these are rounding, not drift. Writing the pose back anyway would move a resting
// wheel by hand every frame, which keeps it, and its whole vehicle, from ever falling asleep.
constexpr float kPositionTolerance = 1e-5f;
constexpr float kAngleTolerance = 0.01f;  // degrees

bool near_angle(float a, float b) {
    const float d = std::fabs(a - b);
    return std::fmin(d, 360 - d) < kAngleTolerance;
}
}  // namespace

void Stabilizer_CS::on_update() {
    GameObject& o = object();
    const Vec3 p = o.local_position();
    if (std::fabs(p.y - initialPosY) >= kPositionTolerance) o.set_local_position(Vec3{p.x, initialPosY, p.z});
    const Vec3 current = o.local_euler_angles();
    angles.y = current.y;
    if (!near_angle(current.x, angles.x) || !near_angle(current.z, angles.z)) o.set_local_euler_angles(angles);
}

void Stabilizer_CS::TrackBroken_Linkage(int side) {
    if (side == direction) Remove();
}

void Stabilizer_CS::MainBodyBroken_Linkage() { Remove(); }

void Stabilizer_CS::Remove() {
    // Off at once: the wheel is free from this moment, and gone at the end of the frame.
    set_enabled(false);
    world().destroy(*this);
}

TG_COMPONENT(Stabilizer_CS, "Stabilizer_CS") {
    t.handler<&Stabilizer_CS::TrackBroken_Linkage>(msg::TrackBroken_Linkage);
    t.handler<&Stabilizer_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg

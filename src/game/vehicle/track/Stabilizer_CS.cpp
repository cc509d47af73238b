#include "game/vehicle/track/Stabilizer_CS.h"

#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/world/world.h"

namespace tg {

void Stabilizer_CS::on_start() {
    initialPosY = object().local_position().y;
    angles = object().local_euler_angles();
    direction = initialPosY > 0 ? 0 : 1;
}

void Stabilizer_CS::on_update() {
    GameObject& o = object();
    const Vec3 p = o.local_position();
    o.set_local_position(Vec3{p.x, initialPosY, p.z});
    angles.y = o.local_euler_angles().y;
    o.set_local_euler_angles(angles);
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

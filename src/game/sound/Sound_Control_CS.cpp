/*
 * Turns vehicle motion into the pitch and volume of one audio source. Creation finds the source,
 * start prepares it for its `Type`, and the physics step then does the work for that type. The
 * engine needs a reference wheel per side, which comes from a search of the hull or from a track's
 * message. ID messages decide whether impact and motor sounds react, and the broken-part messages
 * stop the source and remove the component.
 */
#include "game/sound/Sound_Control_CS.h"

#include <algorithm>
#include <cmath>

#include "game/combat/gun_messages.h"
#include "game/sound/sound_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/Track_Scroll_CS.h"
#include "game/vehicle/track/track_messages.h"
#include "game/vehicle/turret/Cannon_Vertical_CS.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

namespace {
// Moves `value` towards `target` by at most `step`.
float approach(float value, float target, float step) {
    // Landing exactly on the target once it is within a step keeps the value from swinging around
    // it.
    return std::fabs(target - value) > step ? value + (target > value ? step : -step) : target;
}

// A wheel without a sphere collider gives 0, so its side adds nothing to the engine rate.
float rim_circumference(const GameObject& wheel) {
    const auto* sphere = wheel.get<SphereCollider>();
    return Sound_Control_CS::DOUBLE_PI * (sphere ? sphere->radius : 0.0f);
}
}  // namespace

void Sound_Control_CS::on_create() {
    thisAudioSource = object().get<AudioSource>();
    if (!thisAudioSource) {
        world().log().error("AudioSource cannot be found in " + object().name());
        world().destroy(*this);
        return;
    }
    // Playback is left to `on_start`, which sets the volume to 0 before it starts a loop.
    thisAudioSource->play_on_awake = false;
}

void Sound_Control_CS::on_start() {
    AudioSource* source = thisAudioSource.get();
    if (!source) return;
    switch (Type) {
        case kEngine: {
            source->loop = true;
            source->volume = 0;
            source->play();
            GameObject* hull = object().parent();
            // Only a hull without either kind of track searches for its wheels here; otherwise the
            // references arrive through `Get_Static_Track` or `Get_Track_Scroll`.
            if (hull && !hull->get_in_children<Static_Track_CS>() && !hull->get_in_children<Track_Scroll_CS>())
                Set_Reference();
            break;
        }
        case kImpact:
            source->loop = false;
            mainRigidBody = object().get<RigidBody>();
            // This length is how long a new impact is held back after one has played; without a
            // clip it is 0.
            clipLength = source->clip ? source->clip->length() : 0.0f;
            break;
        case kTurretMotor:
            source->loop = true;
            source->volume = 0;
            source->play();
            turretScript = object().get<Turret_Horizontal_CS>();
            break;
        case kCannonMotor:
            source->loop = true;
            source->volume = 0;
            source->play();
            cannonScript = object().get<Cannon_Vertical_CS>();
            break;
        default: break;
    }
}

void Sound_Control_CS::Receive_Current_ID(int id) {
    // The comparison is made only when this message arrives, so `Set_Tank_ID` has to come first
    // for the right answer.
    isCurrent = id == myID;
    // When more sources play than the device has voices, the current vehicle's are the last to go.
    if (AudioSource* source = thisAudioSource.get()) source->priority = isCurrent ? 0 : 128;
}

void Sound_Control_CS::take_side(GameObject& wheel, bool left) {
    (left ? leftRigidbody : rightRigidbody) = wheel.get<RigidBody>();
    (left ? leftCircumference : rightCircumference) = rim_circumference(wheel);
}

// Looks for the sprocket wheels first. If either side is missing, driven steered wheels are tried
// for both sides, and a match there also replaces a sprocket already found. Both sides must be
// filled in the end, or the component is removed.
void Sound_Control_CS::Set_Reference() {
    GameObject* hull = object().parent();
    const auto wheels = hull ? hull->get_all_in_children<Drive_Wheel_CS>() : std::vector<Drive_Wheel_CS*>{};
    GameObject* left = nullptr;
    GameObject* right = nullptr;
    for (Drive_Wheel_CS* w : wheels) {
        if (w->object().name() == "SprocketWheel_L") left = &w->object();
        if (w->object().name() == "SprocketWheel_R") right = &w->object();
    }
    if (!left || !right) {
        for (Drive_Wheel_CS* w : wheels) {
            if (!w->Drive_Flag) continue;
            if (w->object().name() == "SteeredWheel_L") left = &w->object();
            if (w->object().name() == "SteeredWheel_R") right = &w->object();
        }
    }
    if (!left || !right) {
        world().log().error("Reference Wheels for the engine sound can not be found.");
        world().destroy(*this);
        return;
    }
    take_side(*left, true);
    take_side(*right, false);
}

void Sound_Control_CS::Get_Static_Track(Ref<Static_Track_CS> trackScript) {
    // Other sound types ignore the message, so it can neither give them wheels nor remove them.
    if (Type != kEngine || !trackScript) return;
    GameObject* l = trackScript->Reference_L.get();
    GameObject* r = trackScript->Reference_R.get();
    if (!l || !r) {
        world().log().warning("Reference Wheels for the engine sound can not be found.");
        world().destroy(*this);
        return;
    }
    take_side(*l, true);
    take_side(*r, false);
}

void Sound_Control_CS::Get_Track_Scroll(Ref<Track_Scroll_CS> scrollScript) {
    if (Type != kEngine || !scrollScript) return;
    GameObject* wheel = scrollScript->Reference_Wheel.get();
    if (!wheel) {
        world().log().warning("Reference Wheels for the engine sound can not be found.");
        world().destroy(*this);
        return;
    }
    // One scrolling track supplies one side, chosen by the sign of the wheel's local y. The other
    // side counts as standing still until its own track reports.
    take_side(*wheel, wheel->local_position().y > 0);
}

void Sound_Control_CS::on_physics_step() {
    switch (Type) {
        case kEngine: Engine_Sound(); break;
        case kImpact:
            // Checked anew each physics step, but not while `isPrepared` is false, which is the
            // time an impact clip is playing.
            if (isCurrent && isPrepared) start_routine(msg::Impact_Sound.name());
            break;
        case kTurretMotor:
            if (isCurrent)
                if (const Turret_Horizontal_CS* t = turretScript.get()) Motor_Sound(t->Current_Rate);
            break;
        case kCannonMotor:
            if (isCurrent)
                if (const Cannon_Vertical_CS* c = cannonScript.get()) Motor_Sound(c->Current_Rate);
            break;
        default: break;
    }
}

void Sound_Control_CS::Engine_Sound() {
    AudioSource* source = thisAudioSource.get();
    if (!source) return;
    auto rim_speed = [](const Ref<RigidBody>& body, float circumference) {
        const RigidBody* b = body.get();
        // Radians per second become turns per second, then distance: one turn per second on a rim
        // of 2 gives 2. The length has no sign, so reversing sounds like driving forward.
        return b ? length(b->angular_velocity()) / DOUBLE_PI * circumference : 0.0f;
    };
    // The mean of both sides as a share of `Max_Velocity`: rims at 3 and 4 with the default 7 give
    // 0.5, hence pitch 1.5 and volume 0.2.
    const float target = (rim_speed(leftRigidbody, leftCircumference) + rim_speed(rightRigidbody, rightCircumference)) *
                         0.5f / Max_Velocity;
    // Moves by at most 0.02 per physics step, so going from 0 to 0.5 takes about 25 steps. The
    // stored rate is not limited to 1; after overspeed it must first fall back to 1 before the
    // sound changes.
    currentRate = approach(currentRate, target, 0.02f);
    const float rate = std::clamp(currentRate, 0.0f, 1.0f);
    source->pitch = Min_Engine_Pitch + rate * (Max_Engine_Pitch - Min_Engine_Pitch);
    source->volume = Min_Engine_Volume + rate * (Max_Engine_Volume - Min_Engine_Volume);
}

// Either turning direction counts alike and rates beyond 1 add nothing. With the default maximum
// of 0.5, a rate of 0.4 aims at volume 0.2, reached from silence in about 10 steps.
void Sound_Control_CS::Motor_Sound(float rate) {
    if (AudioSource* source = thisAudioSource.get())
        source->volume = approach(source->volume, Max_Motor_Volume * std::min(std::fabs(rate), 1.0f), 0.02f);
}

Routine Sound_Control_CS::Impact_Sound() {
    const RigidBody* body = mainRigidBody.get();
    AudioSource* source = thisAudioSource.get();
    if (!body || !source) co_return;
    const float vertical = body->velocity().y;
    const float change = std::fabs(previousVelocity - vertical);
    // With the defaults, a change of 0.3 passes the threshold of 0.25 and gives t = 0.6, so pitch
    // 0.72 and volume 0.34.
    if (change > Min_Impact) {
        // Cleared before the wait so that the physics step starts no second impact over this one.
        isPrepared = false;
        const float t = std::clamp(change / Max_Impact, 0.0f, 1.0f);
        source->pitch = Min_Impact_Pitch + t * (Max_Impact_Pitch - Min_Impact_Pitch);
        source->volume = Min_Impact_Volume + t * (Max_Impact_Volume - Min_Impact_Volume);
        source->play();
        co_await wait_seconds(clipLength);
        isPrepared = true;
    }
    // The body is looked up again because it may have gone during the wait. Sampling its velocity
    // now keeps changes made while the clip played from counting as a new impact.
    if (const RigidBody* b = mainRigidBody.get()) previousVelocity = b->velocity().y;
}

void Sound_Control_CS::stop_and_remove() {
    // The source is a component of its own, so a loop has to be stopped before its controller
    // goes.
    if (AudioSource* source = thisAudioSource.get()) source->stop();
    world().destroy(*this);
}

void Sound_Control_CS::TurretBroken_Linkage() { stop_and_remove(); }

// Impact sounds outlive the loss of the main body, whereas `TurretBroken_Linkage` removes the
// component whatever its type.
void Sound_Control_CS::MainBodyBroken_Linkage() {
    if (Type != kImpact) stop_and_remove();
}

TG_COMPONENT(Sound_Control_CS, "Sound_Control_CS") {
    using S = Sound_Control_CS;
    t.field("Type", &S::Type);
    t.field("Min_Engine_Pitch", &S::Min_Engine_Pitch);
    t.field("Max_Engine_Pitch", &S::Max_Engine_Pitch);
    t.field("Min_Engine_Volume", &S::Min_Engine_Volume);
    t.field("Max_Engine_Volume", &S::Max_Engine_Volume);
    t.field("Max_Velocity", &S::Max_Velocity);
    t.field("Min_Impact", &S::Min_Impact);
    t.field("Max_Impact", &S::Max_Impact);
    t.field("Min_Impact_Pitch", &S::Min_Impact_Pitch);
    t.field("Max_Impact_Pitch", &S::Max_Impact_Pitch);
    t.field("Min_Impact_Volume", &S::Min_Impact_Volume);
    t.field("Max_Impact_Volume", &S::Max_Impact_Volume);
    t.field("Max_Motor_Volume", &S::Max_Motor_Volume);
    t.handler<&S::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&S::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&S::Get_Static_Track>(msg::Get_Static_Track);
    t.handler<&S::Get_Track_Scroll>(msg::Get_Track_Scroll);
    t.handler<&S::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
    t.handler<&S::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
    t.handler<&S::Impact_Sound>(msg::Impact_Sound);
}

}  // namespace tg

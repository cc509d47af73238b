#pragma once
// Drives one audio source of a vehicle. One component serves four kinds of sound, chosen by `Type`:
// the engine, whose pitch and volume follow the track speed; the impact of the hull landing or
// bumping, played when its vertical velocity changes sharply; and the motors of the turret and of the
// gun, whose volume follows how fast they turn. The engine sounds for every vehicle; impacts and
// motors only for the current one.
#include "platform/world/component.h"

namespace tg {

class AudioSource;
class Cannon_Vertical_CS;
class RigidBody;
class Static_Track_CS;
class Track_Scroll_CS;
class Turret_Horizontal_CS;

class Sound_Control_CS : public Component {
public:
    static constexpr int kEngine = 0;
    static constexpr int kImpact = 1;
    static constexpr int kTurretMotor = 2;
    static constexpr int kCannonMotor = 3;
    static constexpr float DOUBLE_PI = 6.2831855f;

    int Type = kEngine;
    float Min_Engine_Pitch = 1;
    float Max_Engine_Pitch = 2;
    float Min_Engine_Volume = 0.1f;
    float Max_Engine_Volume = 0.3f;
    float Max_Velocity = 7;
    float Min_Impact = 0.25f;
    float Max_Impact = 0.5f;
    float Min_Impact_Pitch = 0.3f;
    float Max_Impact_Pitch = 1;
    float Min_Impact_Volume = 0.1f;
    float Max_Impact_Volume = 0.5f;
    float Max_Motor_Volume = 0.5f;

    void on_create() override;
    void on_start() override;
    void on_physics_step() override;

    // Message handlers
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id);
    void Get_Static_Track(Ref<Static_Track_CS> trackScript);
    void Get_Track_Scroll(Ref<Track_Scroll_CS> scrollScript);
    void TurretBroken_Linkage();
    void MainBodyBroken_Linkage();
    Routine Impact_Sound();

    float current_rate() const { return currentRate; }
    bool is_current() const { return isCurrent; }
    AudioSource* source() const { return thisAudioSource.get(); }

private:
    void Set_Reference();
    void Engine_Sound();
    void Motor_Sound(float rate);
    void stop_and_remove();
    // One side of the engine's reference: the wheel's body and its rim's circumference.
    void take_side(GameObject& wheel, bool left);

    Ref<RigidBody> leftRigidbody;
    Ref<RigidBody> rightRigidbody;
    float leftCircumference = 0;
    float rightCircumference = 0;
    float currentRate = 0;
    float previousVelocity = 0;
    bool isPrepared = true;
    Ref<RigidBody> mainRigidBody;
    float clipLength = 0;
    Ref<Turret_Horizontal_CS> turretScript;
    Ref<Cannon_Vertical_CS> cannonScript;
    Ref<AudioSource> thisAudioSource;
    bool isCurrent = false;
    int myID = 0;
};

}  // namespace tg

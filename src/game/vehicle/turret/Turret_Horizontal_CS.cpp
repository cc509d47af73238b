/*
 * Turns the turret about its vertical axis and holds the aim point that the gun follows. Player
 * input or the AI sets mode_ (0 at rest, 1 free aim, 2 lock-on), Switch_Mode turns it into the
 * tracking flags and broadcasts it to the components below, and Auto_Turn chases Target_Pos in the
 * physics step. Cannon_Vertical_CS reads Target_Pos and Adjust_Ang for the pitch. The direct input
 * schemes go through Rotate instead. Complete_Turret must come first, as the updates wait for it.
 */
#include "game/vehicle/turret/Turret_Horizontal_CS.h"

#include <cmath>

#include "game/ai/AI_CS.h"
#include "game/combat/Bullet_Generator_CS.h"
#include "game/combat/gun_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/turret/turret_input.h"
#include "game/vehicle/turret/turret_messages.h"
#include "platform/input/input.h"
#include "platform/math/mathf.h"
#include "platform/math/quat.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/drawn_pose.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {

namespace {

constexpr float kRadToDeg = 57.29577951308232f;

// The angle in degrees between (x, z) and the forward axis (0, 1), positive when x >= 0.
float signed_yaw(Vec3 local) {
    // A point on the turning axis has no direction, and dividing by its zero length would give
    // NaN.
    if (std::sqrt(local.x * local.x + local.z * local.z) < 1e-15f) return 0;
    // The clamp keeps a rounding excess out of acos. A point at x -1, z 1 gives 45 degrees, which
    // the sign turns into -45.
    const float a = std::acos(clamp(local.z / std::sqrt(local.x * local.x + local.z * local.z), -1.0f, 1.0f));
    return (local.x >= 0 ? 1.0f : -1.0f) * a * kRadToDeg;
}

float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

}  // namespace

void Turret_Horizontal_CS::on_start() {
    // The marker is optional: without one, Marker_Control returns at once and aiming goes on.
    if (Aim_Marker_Name.empty()) return;
    GameObject* o = world().find(Aim_Marker_Name);
    Image* image = o ? o->get<Image>() : nullptr;
    if (!image) {
        world().log().warning(Aim_Marker_Name + " cannot be found in the scene.");
        return;
    }
    markerImage = image;
    markerTransform = o;
}

void Turret_Horizontal_CS::Complete_Turret() {
    GameObject& self = object();
    thisTransform = &self;
    bodyTransform = self.parent();
    rootTransform = &self.root();
    angY = self.local_euler_angles().y;
    // Both limits change from distances to absolute yaws, so this must run only once: with a rest
    // of 10, limits of 60 become 70 and -50.
    Max_Right = angY + Max_Right;
    Max_Left = angY - Max_Left;
    generatorScript = self.get_in_children<Bullet_Generator_CS>();
    gunCam = Ref<Camera>();
    // The first camera tagged Untagged becomes the gun camera; one with another tag is passed
    // over.
    for (Camera* c : self.get_all_in_children<Camera>())
        if (c->object().compare_tag("Untagged")) {
            gunCam = c;
            break;
        }
    completed = true;
}

Camera* Turret_Horizontal_CS::gun_camera() const { return gunCam.get(); }

void Turret_Horizontal_CS::Receive_Current_ID(int id) {
    if (id == myID) {
        isCurrent = true;
    } else if (isCurrent) {
        // The marker is found by name and may be shared, so only the turret that loses the
        // selection hides it. Hiding it on every foreign id could switch off the marker of the
        // current turret.
        isCurrent = false;
        if (markerImage) markerImage->set_enabled(false);
    }
}

void Turret_Horizontal_CS::Get_AI(Ref<Drive_Orders> ai) {
    aiScript = dynamic_cast<AI_CS*>(ai.get());
    if (aiScript) OpenFire_Angle = aiScript->Fire_Angle;
}

void Turret_Horizontal_CS::on_update() {
    if (!completed || !isCurrent) return;
    using T = Turret_Horizontal_CS;
    read_frame_input(*this, inputType, Frame_Input_Routines<T>{&T::KeyBoard_Input, &T::Stick_Input, &T::Trigger_Input});
}

void Turret_Horizontal_CS::on_late_update() {
    if (!completed || !isCurrent) return;
    if (inputType == input_type::kMouse || inputType == input_type::kEasyMouse) {
        // The mode is settled first, so the marker shows it in the same frame.
        Mouse_Input();
        Marker_Control();
    } else if (inputType == input_type::kAI) {
        Marker_Control();
    }
}

void Turret_Horizontal_CS::on_physics_step() {
    if (completed && isMoving &&
        (inputType == input_type::kMouse || inputType == input_type::kEasyMouse || inputType == input_type::kAI))
        Auto_Turn();
}

void Turret_Horizontal_CS::KeyBoard_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_button("Fire1") || input.get_key(Key::Z)) Rotate(input.get_axis("Horizontal"));
}

void Turret_Horizontal_CS::Stick_Input() {
    const Input& input = world().subsystem<Input>();
    if (input.get_button("L_Button")) Rotate(input.get_axis("Horizontal2"));
}

void Turret_Horizontal_CS::Trigger_Input() {
    const Input& input = world().subsystem<Input>();
    if (!input.get_button("Fire1") && !input.get_button("Jump") && input.get_axis("Horizontal") != 0)
        Rotate(input.get_axis("Horizontal"));
}

void Turret_Horizontal_CS::Apply_Yaw() { thisTransform->set_local_rotation(euler(0, angY, 0)); }

void Turret_Horizontal_CS::Rotate(float rate) {
    if (isTrouble) return;
    const float dt = world().time().delta();
    // The time settings say how long a change of 1 in the rate takes: with Acceleration_Time 0.5
    // and frames of 0.02 s the step is 0.04, so full speed takes 25 frames.
    const float step = dt / (rate == 0 ? Deceleration_Time : Acceleration_Time);
    Current_Rate = move_towards(Current_Rate, rate, step);
    angY += Current_Rate * Speed_Mag * dt;
    if (Limit_Flag) angY = clamp(angY, Max_Left, Max_Right);
    Apply_Yaw();
}

void Turret_Horizontal_CS::Auto_Turn() {
    const float dt = world().time().delta();
    float e = 0;
    if (isTracking) {
        // A locked target is followed through its present pose; without one, Target_Pos stays as
        // the mouse routines left it. The axes have unit length, so targetOffset has to be in
        // unscaled lengths.
        if (GameObject* t = targetTransform.get())
            Target_Pos =
                t->position() + t->forward() * targetOffset.z + t->right() * targetOffset.x + t->up() * targetOffset.y;
        // With the turret at -170 and the target at 170, the limited case gives 340 and turns back
        // through the front, while the unlimited case gives -20 and takes the short way.
        if (Limit_Flag && bodyTransform) {
            // Measured from the fixed parent, so that a limited turret never swings through its rear.
            e = signed_yaw(bodyTransform->inverse_transform_point(Target_Pos)) - angY;
        } else {
            e = signed_yaw(thisTransform->inverse_transform_point(Target_Pos));
        }
        e += Adjust_Ang.x;
    } else {
        // Heads for yaw 0 by the shorter way: a yaw of 350 gives 10, and 30 gives -30.
        const float r = wrap360(-thisTransform->local_euler_angles().y);
        e = r > 180 ? r - 360 : r;
        if (std::fabs(e) < 0.01f) isMoving = false;
    }
    const float a = std::fabs(e);
    const float s = e >= 0 ? 1.0f : -1.0f;
    // This is only the wanted rate, reduced near the goal; Current_Rate approaches it step by
    // step, so the turret has inertia that the cannon lacks.
    const float target = s * std::fmin(1.0f, a / (Speed_Mag * dt + Buffer_Angle));
    const float step = dt / (a > Buffer_Angle ? Acceleration_Time : Deceleration_Time);
    Current_Rate = move_towards(Current_Rate, target, step);
    // isTrouble holds the yaw alone; the rate and OpenFire_Flag are still worked out.
    if (!isTrouble) {
        angY += Speed_Mag * Current_Rate * dt;
        if (Limit_Flag) {
            angY = clamp(angY, Max_Left, Max_Right);
            // At a limit the rate is dropped, so the turret leaves it from standstill instead of
            // first running down the old rate.
            if (angY <= Max_Left || angY >= Max_Right) Current_Rate = 0;
        }
        Apply_Yaw();
    }
    OpenFire_Flag = a <= OpenFire_Angle;
}

void Turret_Horizontal_CS::Mouse_Input() {
    const Input& input = world().subsystem<Input>();
    const Vec2 m = input.mouse_position();
    const Vec3 mousePos{m.x, m.y, 0};
    if (input.get_key_down(Key::LeftShift)) {
        // LeftShift switches between rest and free aim, and takes a lock back to free aim.
        switch (mode_) {
            case 0: mode_ = 1; break;
            case 1: mode_ = 0; break;
            case 2: mode_ = 1; break;
            default: break;
        }
        Switch_Mode();
    } else if (input.get_mouse_button_down(2)) {
        Cast_Ray_LockOn(mousePos);
        mode_ = 2;
        Switch_Mode();
    } else if (mode_ == 2) {
        if (input.get_key_down(Key::Space)) {
            previousMousePos = mousePos;
        } else if (input.get_key(Key::Space)) {
            if (!input.get_mouse_button(1)) {
                // Holding Space shifts the aim off the locked point by 0.02 degrees per pixel, so
                // 50 pixels make 1 degree. x goes to the yaw and y to the cannon's pitch. Letting
                // go of Space clears the shift.
                Adjust_Ang += (mousePos - previousMousePos) * 0.02f;
                previousMousePos = mousePos;
            }
        } else if (input.get_key_up(Key::Space)) {
            Adjust_Ang = Vec3{};
        }
    } else if (mode_ == 1) {
        Cast_Ray_Free(mousePos);
    }
}

void Turret_Horizontal_CS::Switch_Mode() {
    switch (mode_) {
        case 2:
            isTracking = true;
            Adjust_Ang = Vec3{};
            // The flag picks the cannon's angle: true for the ballistic one, false, as in free
            // aim, for the line of sight.
            world().broadcast(*thisTransform, msg::Start_Tracking, true);
            isMoving = true;
            break;
        case 1:
            // With a target left in place, Auto_Turn would overwrite the point that Cast_Ray_Free
            // sets.
            targetTransform = Ref<GameObject>();
            isTracking = true;
            world().broadcast(*thisTransform, msg::Start_Tracking, false);
            isMoving = true;
            break;
        case 0:
            // isMoving stays: a moving turret goes on to return to the front.
            isTracking = false;
            world().broadcast(*thisTransform, msg::Stop_Tracking);
            break;
        default: break;
    }
}

Camera* Turret_Horizontal_CS::ray_camera(Vec2 mouse) const {
    // The gun camera may fill just part of the screen, so it is used only while the mouse is over
    // its picture.
    if (Camera* g = gunCam.get())
        if (g->is_active_and_enabled() && g->pixel_rect().contains(mouse)) return g;
    return Camera::main(world());
}

void Turret_Horizontal_CS::Cast_Ray_LockOn(Vec3 mousePos) {
    Camera* cam = ray_camera(Vec2{mousePos.x, mousePos.y});
    if (!cam) return;
    const Ray ray = cam->screen_point_to_ray(Vec2{mousePos.x, mousePos.y});
    const auto hit = world().subsystem<Physics>().raycast(ray.origin, ray.direction, 1500, layerMask);
    if (hit && hit->object && &hit->object->root() != rootTransform.get()) {
        // A hit that belongs to a rigid body can move, so the object and an offset are kept; any
        // other hit is stored as a fixed point.
        GameObject* bodyObject = hit->body_object();
        if (bodyObject && bodyObject->get<RigidBody>()) {
            GameObject& o = *hit->object;
            targetTransform = &o;
            targetOffset = o.inverse_transform_point(hit->point);
            const Vec3 s = o.local_scale();
            // The inverse transform gives scaled units, while Auto_Turn adds plain lengths: at
            // scale 2 a hit 3 away reads 1.5 and is brought back to 3.
            if (length_sq(s - Vec3{1, 1, 1}) >= 1e-10f) targetOffset = scale(targetOffset, s);
        } else {
            targetTransform = Ref<GameObject>();
            Target_Pos = hit->point;
        }
        return;
    }
    const float depth = hit ? 50.0f : 500.0f;  // a hit here is the vehicle itself
    targetTransform = Ref<GameObject>();
    Target_Pos = cam->screen_to_world_point(Vec3{mousePos.x, mousePos.y, depth});
}

void Turret_Horizontal_CS::Cast_Ray_Free(Vec3 mousePos) {
    // No ray is cast here: the aim is a point 1500 deep under the mouse. Without a camera the last
    // point stays.
    if (Camera* cam = ray_camera(Vec2{mousePos.x, mousePos.y}))
        Target_Pos = cam->screen_to_world_point(Vec3{mousePos.x, mousePos.y, 1500});
}

void Turret_Horizontal_CS::Marker_Control() {
    Image* image = markerImage.get();
    if (!image || !markerTransform) return;
    switch (mode_) {
        case 2:
            image->set_enabled(true);
            image->color = Color{1, 0, 0, 1};
            break;
        case 1:
            image->set_enabled(true);
            image->color = Color{1, 1, 1, 1};
            break;
        case 0: image->set_enabled(false); return;
        default: break;
    }
    Camera* cam = Camera::main(world());
    if (!cam) return;
    // A target is marked where it is drawn, which moves evenly between physics steps.
    Vec3 shown = Target_Pos;
    if (GameObject* target = targetTransform.get(); target && isTracking) {
        const DrawnPose d = drawn_pose(*target);
        shown = d.position + d.rotation * targetOffset;
    }
    // Negative depth means the point is behind the camera, so the marker goes off. The mode switch
    // above turns it on again in the next frame, which is why this check comes after it.
    Vec3 p = cam->world_to_screen_point(shown);
    if (p.z > 1000)
        p.z = 1000;
    else if (p.z < 0)
        image->set_enabled(false);
    markerTransform->set_position(p);
}

void Turret_Horizontal_CS::AI_Set_Lock_On(Ref<GameObject> target) {
    targetTransform = target;
    // Kept for AI_Random_Offset, which needs the velocity to lead the target.
    targetRigidbody = target ? target->get<RigidBody>() : nullptr;
    mode_ = 2;
    Switch_Mode();
}

void Turret_Horizontal_CS::AI_Reset_Lock_On() {
    targetTransform = Ref<GameObject>();
    mode_ = 0;
    Switch_Mode();
}

void Turret_Horizontal_CS::AI_Random_Offset() {
    Random& random = world().random();
    const AI_CS* ai = aiScript.get();
    const float rx = random.range(-1.0f, 1.0f);
    const float ry = ai ? random.range(-ai->AI_Lower_Offset, ai->AI_Upper_Offset) : random.range(0.0f, 0.0f);
    const float rz = random.range(-1.0f, 1.0f);
    const Bullet_Generator_CS* gen = generatorScript.get();
    const float v = gen ? gen->current_speed() : 0;
    Vec3 lead;
    GameObject* t = targetTransform.get();
    const RigidBody* body = targetRigidbody.get();
    // lead is where the body will be after one second, seen from the target, and k scales it to
    // the shell's flight time. At distance 300 and speed 600, k is 0.5, so a target driving
    // forward at 10 is led by 5, give or take the scatter of up to 1.
    if (t && body) lead = t->inverse_transform_point(body->object().position() + body->velocity());
    // Without a shell speed there is no flight time to lead by: the scatter alone is drawn.
    const float k = (ai && v > 0 && std::isfinite(v)) ? ai->Target_Distance / v : 0.0f;
    targetOffset = Vec3{rx + lead.x * k, ry + lead.y * k, rz + lead.z * k};
}

void Turret_Horizontal_CS::TurretBroken_Linkage() {
    if (isCurrent && markerImage) markerImage->set_enabled(false);
    set_enabled(false);
    world().destroy(*this);
}

TG_COMPONENT(Turret_Horizontal_CS, "Turret_Horizontal_CS") {
    using T = Turret_Horizontal_CS;
    t.field("Limit_Flag", &T::Limit_Flag);
    t.field("Max_Right", &T::Max_Right);
    t.field("Max_Left", &T::Max_Left);
    t.field("Speed_Mag", &T::Speed_Mag);
    t.field("Buffer_Angle", &T::Buffer_Angle);
    t.field("Acceleration_Time", &T::Acceleration_Time);
    t.field("Deceleration_Time", &T::Deceleration_Time);
    t.field("OpenFire_Angle", &T::OpenFire_Angle);
    t.field("Aim_Marker_Name", &T::Aim_Marker_Name);
    t.field("Target_Pos", &T::Target_Pos);
    t.field("Adjust_Ang", &T::Adjust_Ang);
    t.state("Current_Rate", &T::Current_Rate);
    t.state("OpenFire_Flag", &T::OpenFire_Flag);
    t.private_state("isMoving", &T::is_moving);
    t.private_state("isTracking", &T::is_tracking);
    t.private_state("isCurrent", &T::is_current);
    t.private_state("isTrouble", &T::is_trouble);
    t.private_state("angY", &T::ang_y);
    t.private_state("targetTransform", [](const T& c) { return Ref<GameObject>(c.target()); });
    t.handler<&T::Complete_Turret>(msg::Complete_Turret);
    t.handler<&T::Set_Input_Type>(msg::Set_Input_Type);
    t.handler<&T::Set_Tank_ID>(msg::Set_Tank_ID);
    t.handler<&T::Receive_Current_ID>(msg::Receive_Current_ID);
    t.handler<&T::Get_AI>(msg::Get_AI);
    t.handler<&T::AI_Set_Lock_On>(msg::AI_Set_Lock_On);
    t.handler<&T::AI_Reset_Lock_On>(msg::AI_Reset_Lock_On);
    t.handler<&T::TurretBroken_Linkage>(msg::TurretBroken_Linkage);
}

}  // namespace tg

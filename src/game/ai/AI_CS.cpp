/*
 * Decides where an AI tank drives and which enemy it chases, and leaves the result in
 * `Speed_Order` and `Turn_Order`. `on_start` takes the settings and prepares waypoints and a nav
 * agent. Each `on_update` then runs `Search` about once a second while there is a target, and
 * picks a mode from `Action_Type`: 1 chases, 0 follows a leader or patrols. The modes give the
 * agent a destination and steer along its path through `Auto_Drive`. `Set_Target` brings in a
 * candidate, `Search` turns it into a chase on sight, and `Lost_Target` returns to patrol.
 */
#include "game/ai/AI_CS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/ai/AI_Hand_CS.h"
#include "game/ai/AI_Profile.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/core/Vehicle_Settings.h"
#include "game/core/game_messages.h"
#include "game/events/Event_Controller_CS.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/math/mathf.h"
#include "platform/math/quat.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_obstacle.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

namespace {
bool is_set(const Ref<GameObject>& o) { return o.get() != nullptr; }
}  // namespace

// The order matters: settings are taken before they are checked, and waypoints exist before the
// first destination is chosen from them.
void AI_CS::on_start() {
    mainTransform = object().parent();
    Variables_Settings();
    Check_Settings();
    if (!Eye_Transform) {
        GameObject* eye = nullptr;
        // Only direct children are looked at, and the first match is used.
        for (GameObject* c : object().children())
            if (c->name() == "AI_Eye") {
                eye = c;
                break;
            }
        if (eye) {
            Eye_Transform = eye;
        } else {
            world().log().error("'AI_Eye' can not be found. " + object().root().name());
            world().destroy(*this);
        }
    }
    handScript = object().get_in_children<AI_Hand_CS>();
    // The placement under the hull that `Restore_Placement` returns to.
    initialPos = object().local_position();
    thisAgent = object().get<NavAgent>();
    if (!thisAgent) {
        // Without an agent of its own the AI plans with one of the default size.
        thisAgent = &object().add<NavAgent>();
    }
    // Comes after the settings, which may have overwritten the name with an empty one.
    if (Tank_Name.empty()) Tank_Name = object().root().name();
    Set_WayPoint();
    if (followTarget)
        Get_Follow_Transform();
    else
        Update_Next_WayPoint();
    // Announced last, so receivers get an AI that already has its settings, agent and waypoints.
    if (GameObject* hull = mainTransform.get()) world().broadcast(*hull, msg::Get_AI, this);
}

// An event that overwrites comes first, then the identity component. With neither, the values the
// fields already hold stand.
void AI_CS::Variables_Settings() {
    // A spawning event may already be gone; the identity component then holds what it gave.
    const auto* event = object().get_in_parent<Vehicle_Event>();
    if (event && event->OverWrite_Flag)
        Take_Settings(*event);
    else if (const auto* id = object().get_in_parent<Tank_ID_Control_CS>())
        Take_Settings(*id);
}

// Copies without any test, so `Check_Settings` has to run afterwards.
void AI_CS::Take_Settings(const AI_Settings& s) {
    wayPointPack = s.WayPoint_Pack;
    patrolType = s.Patrol_Type;
    followTarget = s.Follow_Target;
    No_Attack = s.No_Attack;
    Visibility_Radius = s.Visibility_Radius;
    approachDistance = s.Approach_Distance;
    OpenFire_Distance = s.OpenFire_Distance;
    lostCount = s.Lost_Count;
    faceEnemy = s.Face_Enemy;
    faceOffestAngle = s.Face_Offest_Angle;
    aiStateText = s.AI_State_Text;
    Tank_Name = s.Tank_Name;
}

void AI_CS::Check_Settings() {
    // A value that is not a number, or out of its range, would stop the driver quietly (orders that
    // are not numbers count as 0; a search that never ends): it is reported and the default used.
    const auto check = [&](float& v, const char* name, float fallback, float lowest, bool allowZero) {
        // NaN fails every comparison and is therefore tested by itself. A radius of -5 is replaced
        // by its fallback, while infinity passes; `Chase_Mode` gives an infinite approach distance
        // a meaning of its own.
        if (!std::isnan(v) && (v > lowest || (allowZero && v == lowest))) return;
        char text[32];
        std::snprintf(text, sizeof text, "%g", double(fallback));
        world().log().error("AI_CS on '" + object().path() + "': " + name + " must be " +
                            (allowZero ? "0 or more" : "above 0") + "; " + text + " is used.");
        v = fallback;
    };
    check(Visibility_Radius, "Visibility_Radius", 512, 0, true);
    check(approachDistance, "Approach_Distance", 256, 0, true);
    check(lostCount, "Lost_Count", 20, 0, true);
    check(WayPoint_Radius, "WayPoint_Radius", 5, 0, true);
    check(Stuck_Count, "Stuck_Count", 3, 0, true);
    // Zero is refused because `Auto_Drive` divides by this angle.
    check(Pivot_Turn_Angle, "Pivot_Turn_Angle", 60, 0, false);
    // Negative angles are allowed. An infinite one is not, since it would be subtracted from the
    // bearing.
    if (!std::isfinite(faceOffestAngle)) {
        world().log().error("AI_CS on '" + object().path() + "': Face_Offest_Angle is not finite; 0 is used.");
        faceOffestAngle = 0;
    }
}

// Positions are copied, so moving the pack later has no effect until this runs again. The list
// ends up with at least one point, which `Current_WayPoint` and `WayPoint_Mode` rely on.
void AI_CS::Set_WayPoint() {
    GameObject* pack = wayPointPack.get();
    const int count = pack ? pack->child_count() : 0;
    wayPoints.clear();
    if (count >= 2) {
        for (GameObject* c : pack->children()) wayPoints.push_back(c->position());
        return;
    }
    if (count == 1)
        wayPoints.push_back(pack->child(0)->position());
    else
        wayPoints.push_back(object().position());
    // Reached only with a single point, where the tank stays. Looking 100 units ahead of that
    // point along the present heading makes it keep roughly this direction once it has arrived.
    lookPos = wayPoints[0] + object().forward() * 100.0f;
}

void AI_CS::Get_Follow_Transform() {
    GameObject* leader = followTarget.get();
    RigidBody* body = leader ? leader->get_in_children<RigidBody>() : nullptr;
    if (!body) {
        world().log().error("'Follow Target' has no rigidbody. AI cannot follow the target tank. " +
                            object().root().name());
        return;
    }
    // What is followed is the object that carries the rigid body, which need not be the leader's
    // root.
    followTransform = &body->object();
}

Vec3 AI_CS::Current_WayPoint() {
    // A stay patrol, or a follower whose leader is gone, may not have chosen a waypoint yet.
    if (nextWayPoint < 0 || nextWayPoint >= int(wayPoints.size())) nextWayPoint = 0;
    return wayPoints[size_t(nextWayPoint)];
}

void AI_CS::Set_Destination(Vec3 point) {
    ++counters_.destinations;
    if (NavAgent* agent = thisAgent.get()) agent->set_destination(point);
}

void AI_CS::Update_Next_WayPoint() {
    const int count = int(wayPoints.size());
    if (count == 0) return;
    // Type 0 goes round in order: with four points, index 3 and step 1 give 4, which wraps to 0.
    // Type 1 draws at random and can repeat a point. Other types keep the index as it is.
    if (patrolType == 0) {
        nextWayPoint += wayPointStep;
        if (nextWayPoint >= count)
            nextWayPoint = 0;
        else if (nextWayPoint < 0)
            nextWayPoint = count - 1;
    } else if (patrolType == 1) {
        nextWayPoint = world().random().range(0, count);
    }
    Set_Destination(Current_WayPoint());
}

// Undoes whatever moved this object relative to its parent. `Auto_Drive` measures bearings in this
// object's own frame, so a drift would bend the steering.
void AI_CS::Restore_Placement() {
    GameObject& self = object();
    if (self.local_position() != initialPos) self.set_local_position(initialPos);
    if (self.local_rotation() != Quat::identity()) self.set_local_rotation(Quat::identity());
}

void AI_CS::on_update() {
    const AI_Profile::Scope timing;
    Restore_Placement();
    if (is_set(targetTransform)) {
        // `Lost_Target` leaves this count at 0, so a newly set target is searched for as soon as
        // time advances and not a second later.
        searchingCount -= world().time().delta();
        if (searchingCount < 0) {
            searchingCount = 1;
            Search();
        }
    }
    // Comes after the search, which may just have changed the mode. A chase whose target object no
    // longer exists ends here.
    if (Action_Type == 1) {
        if (is_set(targetTransform))
            Chase_Mode();
        else
            Lost_Target();
    } else if (Action_Type == 0) {
        if (is_set(followTarget))
            Follow_Mode();
        else
            WayPoint_Mode();
    }
    // Overrides the speed the mode has just set; the turn order stays.
    if (AI_Hand_CS* hand = handScript.get(); hand && hand->Is_Working) Speed_Order = 0;
}

void AI_CS::WayPoint_Mode() {
    NavAgent* agent = thisAgent.get();
    if (agent && agent->is_path_invalid()) {
        agent->reset_path();
        Set_Destination(Current_WayPoint());
    }
    if (wayPoints.size() < 2) {
        // Worked out anew each frame, so a tank pushed out of the radius stops staying and drives
        // back.
        isStaying = distance(object().position(), wayPoints[0]) < WayPoint_Radius;
    } else if (distance(object().position(), Current_WayPoint()) < WayPoint_Radius) {
        Update_Next_WayPoint();
    }
    Auto_Drive();
}

void AI_CS::Follow_Mode() {
    GameObject* leader = followTransform.get();
    if (!leader) {
        Get_Follow_Transform();
        return;
    }
    setDestCount -= world().time().delta();
    // The leader moves, so the destination is renewed, but only every `kFollowRefresh` seconds and
    // not each frame.
    if (setDestCount < 0) {
        Set_Destination(leader->position());
        setDestCount = kFollowRefresh;
    }
    Auto_Drive();
    const float d = distance(object().position(), leader->position());
    if (isStaying) {
        // Stopping and starting use different distances: the follower halts inside `followDist`
        // and sets off again 5 units further out, which keeps it from switching back and forth at
        // the edge.
        if (d >= followDist + 5) {
            isStaying = false;
            return;
        }
    } else if (d >= followDist) {
        if (d < followDist + 5) {
            // Slows the last 5 units before the halt: one unit outside `followDist` gives (1 + 1)
            // / 10, so 0.2 of `Max_Speed_Rate`. It has to follow `Auto_Drive`, whose speed it
            // limits.
            const float cap = clamp((d - (followDist - 1)) / 10, 0.0f, 1.0f) * Max_Speed_Rate;
            Speed_Order = std::min(Speed_Order, cap);
        }
        return;
    }
    isStaying = true;
    // A point far ahead of the leader, so the waiting follower turns to nearly the leader's
    // heading.
    lookPos = leader->position() + leader->forward() * 250.0f;
}

// Needs a living target, which `on_update` checks before the call.
void AI_CS::Chase_Mode() {
    GameObject* target = targetTransform.get();
    setDestCount -= world().time().delta();
    if (setDestCount < 0) {
        Set_Destination(target->position());
        setDestCount = kChaseRefresh;
    }
    // Set before `Auto_Drive`, which reads it to stop the tank. A finite distance also needs
    // `Can_Aim`; an infinite one does not, so the tank then halts wherever it is.
    // `Target_Distance` is only as fresh as the last search.
    Approach_Flag = Target_Distance < approachDistance && (std::isinf(approachDistance) || Can_Aim);
    Auto_Drive();
}

// Picks a point to steer at, measures its bearing from the tank's nose and turns that into orders.
// The point is the enemy when halted to face it, `lookPos` when staying, and otherwise the second
// corner of the path.
void AI_CS::Auto_Drive() {
    const bool facing = Approach_Flag && faceEnemy;
    Vec3 point;
    if (facing && is_set(targetTransform)) {
        point = targetTransform->position();
    } else if (isStaying) {
        point = lookPos;
    } else {
        NavAgent* agent = thisAgent.get();
        if (!agent) return;
        const auto& corners = agent->corners();
        if (corners.size() < 2) return;  // reached, or no path yet: the last orders stand
        point = corners[1];
    }
    const Vec3 local = object().inverse_transform_point(point);
    const float planar = std::sqrt(local.x * local.x + local.z * local.z);
    // Degrees off the forward axis, with height ignored. The clamp keeps rounding from pushing the
    // ratio past 1, where `acos` gives NaN, and a point straight above or below counts as dead
    // ahead.
    const float angle = planar < 1e-15f ? 0.0f : std::acos(clamp(local.z / planar, -1.0f, 1.0f)) * kRad2Deg;
    const float sign = local.x >= 0 ? 1.0f : -1.0f;
    float bearing = sign * angle;
    // Aims beside the enemy so the hull stands at an angle to it. With an offset of 30, an enemy
    // at 50 gives 20 and one at -50 gives -20, so the tank turns the shorter way on either side.
    if (facing) bearing -= sign * faceOffestAngle;
    const float a = std::fabs(bearing);
    const float d = distance(object().position(), point);
    if (a > Min_Turn_Angle) {
        // The rate grows with the angle up to `Pivot_Turn_Angle`: with 60, a bearing of 30 lies
        // halfway between the minimum and maximum rate, and from 60 on it is the maximum.
        const float turn = (bearing >= 0 ? 1.0f : -1.0f) *
                           (Min_Turn_Rate + (Max_Turn_Rate - Min_Turn_Rate) * clamp(a / Pivot_Turn_Angle, 0.0f, 1.0f));
        Turn_Order = turn;
        // Turning uses up speed: with a maximum of 1, a turn of 0.4 leaves 0.6. When halted the
        // tank turns on the spot.
        const float speed =
            (Approach_Flag || isStaying) ? 0.0f : clamp(Max_Speed_Rate - std::fabs(turn), 0.0f, Max_Speed_Rate);
        Speed_Order = speed;
        if (a > Slow_Turn_Angle) {
            Speed_Order = speed * Min_Speed_Rate;
            Turn_Order = turn * Slow_Turn_Rate;
            Slow_Turn_Flag = true;
        } else {
            Slow_Turn_Flag = false;
        }
        // Slows down near the point: at 5 units the factor is halfway between `Min_Speed_Rate` and
        // 1, and from 10 units on it is 1.
        Speed_Order *= Min_Speed_Rate + std::min(d / 10, 1.0f) * (1 - Min_Speed_Rate);
    } else {
        Turn_Order = 0;
        Slow_Turn_Flag = false;
        if (Approach_Flag || isStaying)
            Speed_Order = 0;
        else
            Speed_Order = Min_Speed_Rate + std::min(d / 50, 1.0f) * (Max_Speed_Rate - Min_Speed_Rate);
    }
}

// Needs a target. The offset follows the hull's own up direction, so the point tilts with the
// tank.
Vec3 AI_CS::Aim_Point() const {
    const GameObject* hull = targetTransform.get();
    return hull->position() + hull->up() * AI_Upper_Offset;
}

bool AI_CS::Sight_Ray(Vec3 aim, GameObject* targetRoot) {
    GameObject* eye = Eye_Transform.get();
    if (!eye || !targetRoot) return false;
    const Vec3 from = eye->position();
    const Vec3 dir = aim - from;
    if (length_sq(dir) == 0) return false;
    ++counters_.sight_rays;
    auto hit = world().subsystem<Physics>().raycast(from, dir, Visibility_Radius, kRayMask);
    // The target is seen only if the first thing hit belongs to it; any part of the tank counts
    // because roots are compared. A ray that hits nothing within the radius means not seen.
    return hit && hit->object && &hit->object->root() == targetRoot;
}

// Answers whether a tank could be seen without making it the target or changing the mode.
bool AI_CS::RayCast_Check(const TankPropPtr& targetTankProp) {
    const AI_Profile::Scope timing;
    if (!targetTankProp) return false;
    GameObject* hull = targetTankProp->bodyTransform.get();
    if (!hull) return false;
    // Before `on_start` has run, `initialPos` is not recorded yet and there is nothing to go back
    // to.
    if (started()) Restore_Placement();
    const float upper = targetTankProp->bodyScript ? targetTankProp->bodyScript->AI_Upper_Offset : 0.0f;
    return Sight_Ray(hull->position() + hull->up() * upper, &hull->root());
}

void AI_CS::Set_Target(const TankPropPtr& targetTankProp) {
    const AI_Profile::Scope timing;
    if (!targetTankProp) return;
    GameObject* hull = targetTankProp->bodyTransform.get();
    // Naming the present target again changes nothing, so a chase in progress is not reset.
    if (!hull || targetTransform.get() == hull) return;
    // Has to come before the assignments, since it clears both target references. The mode is now
    // patrol; `Search` starts the chase once the new target is in sight.
    Lost_Target();
    targetTransform = hull;
    Target_Root_Transform = &hull->root();
    if (const auto* body = targetTankProp->bodyScript.get()) {
        AI_Upper_Offset = body->AI_Upper_Offset;
        AI_Lower_Offset = body->AI_Lower_Offset;
    }
}

void AI_CS::Search() {
    ++counters_.searches;
    GameObject* eye = Eye_Transform.get();
    const Vec3 aim = Aim_Point();
    Target_Distance = eye ? distance(eye->position(), aim) : 0.0f;
    GameObject* root = Target_Root_Transform.get();
    // A root tagged "Finish" is given up just like one that no longer exists.
    if (!root || root->tag() == "Finish") {
        Lost_Target();
        return;
    }
    if (Target_Distance < Visibility_Radius && Sight_Ray(aim, root)) {
        Detect_Flag = true;
        if (Action_Type == 1) {
            // Each sighting during a chase refills the patience that missed searches use up.
            Losing_Count = lostCount;
        } else if (Action_Type == 0) {
            Action_Type = 1;
            // A count of 0 lets `Chase_Mode` set its first destination in this same frame. The
            // lock-on message goes out only at this change of mode, not at every sighting.
            setDestCount = 0;
            isStaying = false;
            if (GameObject* hull = mainTransform.get())
                world().broadcast(*hull, msg::AI_Set_Lock_On, Ref<GameObject>(targetTransform));
        }
        return;
    }
    Detect_Flag = false;
    if (Action_Type == 1) {
        // Searches are about a second plus a frame apart, and that is what one miss costs. With
        // `lostCount` 20 and frames of 0.02 s, 19 misses leave 0.62 and the twentieth ends the
        // chase.
        Losing_Count -= 1 + world().time().delta();
        if (Losing_Count < 0) Lost_Target();
    }
}

// The one way back to patrol, used for a vanished target, a change of target and new settings, so
// it resets all chase state together.
void AI_CS::Lost_Target() {
    Action_Type = 0;
    setDestCount = 0;
    searchingCount = 0;
    targetTransform = nullptr;
    Target_Root_Transform = nullptr;
    Detect_Flag = false;
    Approach_Flag = false;
    Losing_Count = lostCount;
    isStaying = false;
    if (GameObject* hull = mainTransform.get()) world().broadcast(*hull, msg::AI_Reset_Lock_On);
    // Sends a patrolling tank back to its waypoint. A follower needs no order here, because
    // `setDestCount` at 0 makes `Follow_Mode` send one. Before `on_start` there is no route to
    // return to.
    if (!is_set(followTarget) && started() && !wayPoints.empty()) Set_Destination(Current_WayPoint());
}

void AI_CS::Escape_Stuck() {
    if (is_set(followTarget)) return;
    ++counters_.escapes;
    // Usually the way out is another waypoint, which applies only on patrol. When the draw is 0
    // and no obstacle of this tank is standing, one is placed instead.
    if (obstacleFlag || world().random().range(0, 3) != 0) {
        if (Action_Type == 0) Update_Next_WayPoint();
        return;
    }
    obstacleFlag = true;
    ++counters_.obstacles;
    const AI_Hand_CS* hand = handScript.get();
    const Vec3 at = hand ? hand->object().position() : object().position();
    GameObject& obstacle = world().create_object("Obstacle_Object");
    obstacle.set_position_and_rotation(at, angle_axis(45, Vec3::up()) * object().rotation());
    // Carving cuts the spot out of the navigation mesh, so paths are planned around the place
    // where the tank is stuck.
    obstacle.add<NavObstacle>().carving = true;
    world().destroy(obstacle, kObstacleLife);
    start_routine(Obstacle_Timer(), "Obstacle_Timer");
}

Routine AI_CS::Obstacle_Timer() {
    // Waits as long as the obstacle lives, so a tank has at most one standing at a time.
    co_await wait_seconds(kObstacleLife);
    obstacleFlag = false;
}

void AI_CS::Change_AI_Settings(Event_Controller_CS* eventScript) {
    if (!eventScript) return;
    wayPointPack = eventScript->New_WayPoint_Pack;
    patrolType = eventScript->New_Patrol_Type;
    followTarget = eventScript->New_Follow_Target;
    No_Attack = eventScript->New_No_Attack;
    Visibility_Radius = eventScript->New_Visibility_Radius;
    approachDistance = eventScript->New_Approach_Distance;
    OpenFire_Distance = eventScript->New_OpenFire_Distance;
    lostCount = eventScript->New_Lost_Count;
    faceEnemy = eventScript->New_Face_Enemy;
    faceOffestAngle = eventScript->New_Face_Offest_Angle;
    // The new values go through the same check as at the start, before the route is built from
    // them.
    Check_Settings();
    Set_WayPoint();
    if (followTarget) {
        Get_Follow_Transform();
    } else {
        // From -1, a step of 1 makes the first point of the new route the next one in ordered
        // patrol.
        nextWayPoint = -1;
        wayPointStep = 1;
        Update_Next_WayPoint();
    }
    Action_Type = 0;
    // Comes after the new route is in place, so the destination it sends already belongs to that
    // route.
    Lost_Target();
}

std::string AI_CS::State_Label() const {
    if (Action_Type == 0) return Tank_Name + " = Search";
    if (Detect_Flag) return Tank_Name + " = Attack";
    // Rounded up, so 4.2 shows as 5 and the display reaches 0 only when nothing is left.
    return Tank_Name + " = Lost : " + std::to_string(int(std::ceil(Losing_Count)));
}

void AI_CS::MainBodyBroken_Linkage() {
    // The state text is a separate object and is told before this one is destroyed.
    if (GameObject* text = aiStateText.get()) world().send(*text, msg::Dead);
    world().destroy(object());
}

// `field` entries are settings, while `state` entries are values that change during play.
TG_COMPONENT(AI_CS, "AI_CS") {
    t.field("No_Attack", &AI_CS::No_Attack);
    t.field("Visibility_Radius", &AI_CS::Visibility_Radius);
    t.field("OpenFire_Distance", &AI_CS::OpenFire_Distance);
    t.field("Tank_Name", &AI_CS::Tank_Name);
    t.field("Eye_Transform", &AI_CS::Eye_Transform);
    t.field("WayPoint_Radius", &AI_CS::WayPoint_Radius);
    t.field("Min_Turn_Angle", &AI_CS::Min_Turn_Angle);
    t.field("Pivot_Turn_Angle", &AI_CS::Pivot_Turn_Angle);
    t.field("Slow_Turn_Angle", &AI_CS::Slow_Turn_Angle);
    t.field("Slow_Turn_Rate", &AI_CS::Slow_Turn_Rate);
    t.field("Min_Turn_Rate", &AI_CS::Min_Turn_Rate);
    t.field("Max_Turn_Rate", &AI_CS::Max_Turn_Rate);
    t.field("Min_Speed_Rate", &AI_CS::Min_Speed_Rate);
    t.field("Max_Speed_Rate", &AI_CS::Max_Speed_Rate);
    t.field("Stuck_Count", &AI_CS::Stuck_Count);
    t.field("Direct_Fire", &AI_CS::Direct_Fire);
    t.field("Fire_Angle", &AI_CS::Fire_Angle);
    t.field("Fire_Count", &AI_CS::Fire_Count);
    t.field("Bullet_Type", &AI_CS::Bullet_Type);
    t.state("Speed_Order", &AI_CS::Speed_Order);
    t.state("Turn_Order", &AI_CS::Turn_Order);
    t.state("Slow_Turn_Flag", &AI_CS::Slow_Turn_Flag);
    t.state("Detect_Flag", &AI_CS::Detect_Flag);
    t.state("Target_Root_Transform", &AI_CS::Target_Root_Transform);
    t.state("Target_Distance", &AI_CS::Target_Distance);
    t.state("Approach_Flag", &AI_CS::Approach_Flag);
    t.state("AI_Upper_Offset", &AI_CS::AI_Upper_Offset);
    t.state("AI_Lower_Offset", &AI_CS::AI_Lower_Offset);
    t.state("Can_Aim", &AI_CS::Can_Aim);
    t.state("Action_Type", &AI_CS::Action_Type);
    t.state("Losing_Count", &AI_CS::Losing_Count);
    t.private_state("targetTransform", [](const AI_CS& a) { return Ref<GameObject>(a.target()); });
    t.handler<&AI_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg

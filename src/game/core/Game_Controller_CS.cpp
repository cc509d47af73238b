/*
 * Registers the scene's vehicles and handles time, selection and target choice for them. Creation
 * applies the time and physics settings and empties the slot table; vehicles then register through
 * Receive_ID, which settles their slot and builds a shared record for the friend or foe list.
 * Updates periodically match the computer drivers of each list with enemies from the other, and
 * pass key presses on to selection, game speed or scene reload. A respawn refreshes the record in
 * place, while Remove_Tank drops it and moves the selection on if needed. Records are matched by
 * pointer, so callers must hand back the one they were given.
 */
#include "game/core/Game_Controller_CS.h"

#include <algorithm>
#include <cmath>

#include "game/core/Computer_Driver.h"
#include "game/core/Current_ID_Receiver.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/input/input.h"
#include "platform/math/vec.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {

void Game_Controller_CS::on_create() {
    // Vehicles look the controller up by this tag when they start, so it has to be set by then.
    object().set_tag("GameController");
    if (!std::isfinite(Time_Scale) || Time_Scale < 0) {
        world().log().error("Game_Controller_CS on '" + object().path() +
                            "': Time_Scale must be a finite value of 0 or more; 1 is used.");
        Time_Scale = 1;
    }
    if (!std::isfinite(Assign_Frequency) || Assign_Frequency < 0) {
        world().log().error("Game_Controller_CS on '" + object().path() +
                            "': Assign_Frequency must be a finite value of 0 or more; 3 is used.");
        Assign_Frequency = 3;
    }
    currentTimeScale = Time_Scale;
    world().time().set_scale(currentTimeScale);
    auto& physics = world().subsystem<Physics>();
    if (std::isfinite(Gravity))
        physics.set_gravity(Vec3{0, Gravity, 0});
    else
        world().log().error("Game_Controller_CS on '" + object().path() +
                            "': Gravity is not finite; the physics gravity stays as it was.");
    physics.set_sleep_threshold(0.5f);
    // The physics step has a floor: below it a frame would run more steps than is sensible.
    constexpr float kShortestStep = 1e-4f;
    if (std::isfinite(Fixed_TimeStep) && Fixed_TimeStep > 0 && Fixed_TimeStep < kShortestStep) {
        world().log().warning("Game_Controller_CS on '" + object().path() +
                              "': Fixed_TimeStep is below 0.0001 s, the shortest physics step; the step is 0.0001 s.");
        world().time().set_fixed_delta(kShortestStep);
    } else if (std::isfinite(Fixed_TimeStep) && Fixed_TimeStep > 0)
        world().time().set_fixed_delta(Fixed_TimeStep);
    else
        world().log().error("Game_Controller_CS on '" + object().path() +
                            "': Fixed_TimeStep must be a positive finite value; the physics step stays as it was.");
    Operable_Tanks.assign(kSlotCount, Ref<Tank_ID_Control_CS>());
}

bool Game_Controller_CS::Slot_Occupied(int id) const {
    return id >= 0 && id < int(Operable_Tanks.size()) && bool(Operable_Tanks[size_t(id)]);
}

std::vector<TankPropPtr>* Game_Controller_CS::List_For(int relationship) {
    if (relationship == 0) return &friendlyTanks;
    if (relationship == 1) return &hostileTanks;
    return nullptr;
}

// A Tank_ID of 0 asks for no slot, but the vehicle is still recorded and can be given targets.
// With slots 1 and 2 taken, a vehicle asking for 2 gets 3.
void Game_Controller_CS::Receive_ID(Tank_ID_Control_CS& topScript) {
    if (Operable_Tanks.size() != size_t(kSlotCount)) Operable_Tanks.resize(kSlotCount);
    const int requested = topScript.Tank_ID;
    if (requested != 0) {
        // An ID outside the slot table is handled like one that is taken: the lowest free slot.
        if (requested > 0 && requested < kSlotCount && !Slot_Occupied(requested)) {
            Operable_Tanks[size_t(requested)] = &topScript;
        } else {
            // Stays 0 when slots 1 to 10 are all taken; the vehicle is then recorded without a
            // slot.
            topScript.Tank_ID = 0;
            for (int i = 1; i < kSlotCount; ++i) {
                if (Slot_Occupied(i)) continue;
                Operable_Tanks[size_t(i)] = &topScript;
                topScript.Tank_ID = i;
                break;
            }
        }
    }
    Store_Components(topScript);
}

// Rewrites the record in place, so every holder of the pointer sees the new hull. The references
// are cleared first, so a vehicle without a hull does not keep those of its old one. The driver is
// searched for from the hull, not from the top object.
void Game_Controller_CS::Refresh_Record(TankProp& prop) const {
    prop.bodyScript = nullptr;
    prop.bodyTransform = nullptr;
    prop.aiScript = nullptr;
    Tank_ID_Control_CS* top = prop.topScript.get();
    if (!top) return;
    if (auto* body = top->object().get_in_children<MainBody_Setting_CS>()) {
        prop.bodyScript = body;
        prop.bodyTransform = &body->object();
        prop.aiScript = body->object().get_in_children<Computer_Driver>();
    }
}

// The vehicle and the list share one record. Remove_Tank later finds the list entry by comparing
// this pointer, so a copy would not match.
void Game_Controller_CS::Store_Components(Tank_ID_Control_CS& topScript) {
    auto prop = std::make_shared<TankProp>();
    prop->topScript = &topScript;
    Refresh_Record(*prop);
    topScript.Stored_TankProp = prop;
    if (auto* list = List_For(topScript.Relationship)) list->push_back(std::move(prop));
}

void Game_Controller_CS::on_update() {
    // The test comes before the time is added. With a frequency of 3 and frames of 0.5 s, seven
    // frames bring the count to 3.5 and the eighth runs the pass.
    if (assignCount > Assign_Frequency) {
        assignCount = 0;
        // Sight is tested from each side separately, so one vehicle may take a target that has not
        // seen it.
        Assign_Target(friendlyTanks, hostileTanks);
        Assign_Target(hostileTanks, friendlyTanks);
    } else {
        assignCount += world().time().delta();
    }
    if (world().subsystem<Input>().any_key_down()) Handle_Keys();
}

void Game_Controller_CS::Handle_Keys() {
    const Input& input = world().subsystem<Input>();
    static constexpr Key kKeypad[] = {Key::Keypad1, Key::Keypad2, Key::Keypad3, Key::Keypad4, Key::Keypad5,
                                      Key::Keypad6, Key::Keypad7, Key::Keypad8, Key::Keypad9, Key::Keypad0};
    static constexpr Key kDigits[] = {Key::Alpha1, Key::Alpha2, Key::Alpha3, Key::Alpha4, Key::Alpha5,
                                      Key::Alpha6, Key::Alpha7, Key::Alpha8, Key::Alpha9, Key::Alpha0};
    // Number keys come first and end the method, so a speed or reload key pressed in the same
    // frame is ignored.
    for (int i = 0; i < 10; ++i) {
        if (input.get_key_down(kKeypad[i]) || input.get_key_down(kDigits[i])) {
            Cast_Current_ID(i + 1);  // "0" is the tenth key and selects ID 10
            return;
        }
    }
    if (input.get_key_down(Key::KeypadPlus)) {
        Set_TimeScale(0.5f);
    } else if (input.get_key_down(Key::KeypadMinus)) {
        Set_TimeScale(-0.5f);
    } else if (input.get_key_down(Key::KeypadEnter)) {
        Set_TimeScale(0);
    } else if (input.get_key_down(Key::Backspace)) {
        reload_active_scene(world());
    }
}

// Gives each free driver in teamA the nearest vehicle of teamB that it can see. With visible
// enemies at 300, 200 and 400 units in list order, 300 is taken first, then replaced by 200, and
// 400 is dropped without a sight test.
void Game_Controller_CS::Assign_Target(const std::vector<TankPropPtr>& teamA, const std::vector<TankPropPtr>& teamB) {
    for (const TankPropPtr& a : teamA) {
        Computer_Driver* ai = a ? a->aiScript.get() : nullptr;
        // A driver that already has a target in sight keeps it.
        if (!ai || ai->No_Attack || ai->Detect_Flag) continue;
        GameObject* hullA = a->bodyTransform.get();
        if (!hullA) continue;
        // Also an upper limit: nothing at 10000 units or more is chosen, even with a greater
        // Visibility_Radius.
        float best = 10000;
        TankPropPtr candidate;
        for (const TankPropPtr& b : teamB) {
            GameObject* hullB = b ? b->bodyTransform.get() : nullptr;
            // A vehicle's root gets this tag when its main body breaks, so wrecks are not
            // targeted.
            if (!hullB || hullB->root().tag() == "Finish") continue;
            const float d = distance(hullA->position(), hullB->position());
            // The distance checks stand before the sight test, so it runs only for vehicles that
            // could become the new best.
            if (d < best && d < ai->Visibility_Radius && ai->RayCast_Check(b)) {
                best = d;
                candidate = b;
            }
        }
        // The sight test may have ended the AI; a live one takes the candidate.
        if (candidate && a->aiScript) a->aiScript->Set_Target(candidate);
    }
}

void Game_Controller_CS::Set_TimeScale(float value) {
    if (!std::isfinite(value)) {
        world().log().error("Game_Controller_CS.Set_TimeScale: the change is not finite; the game speed stays.");
        return;
    }
    // Zero means a return to the configured speed, not a change of nothing. Other values add to
    // the current speed: from 1, two steps of -0.5 reach 0, and further ones stay there. The 10
    // limit applies to steps only, so a larger Time_Scale is restored in full.
    if (value == 0)
        currentTimeScale = Time_Scale;
    else
        currentTimeScale = std::clamp(currentTimeScale + value, 0.0f, 10.0f);
    world().time().set_scale(currentTimeScale);
}

void Game_Controller_CS::Cast_Current_ID(int tempID) {
    // Selecting an empty slot leaves the current selection as it is.
    if (tempID < 0 || tempID >= kSlotCount || !Slot_Occupied(tempID)) return;
    currentID = tempID;
    // Copies of the handles: a handler may remove a vehicle while the broadcast runs.
    const std::vector<Ref<Tank_ID_Control_CS>> slots = Operable_Tanks;
    // Every slotted vehicle is told, not just the new one, so that the previous one learns it is
    // no longer current.
    for (const auto& slot : slots)
        if (Tank_ID_Control_CS* top = slot.get()) world().broadcast(top->object(), msg::Receive_Current_ID, currentID);
    if (Current_ID_Receiver* cam = RC_Cam_Script.get()) cam->Receive_Current_ID(currentID);
}

void Game_Controller_CS::ReSpawn_ReSetting(const TankPropPtr& storedTankProp) {
    if (!storedTankProp) return;
    Tank_ID_Control_CS* top = storedTankProp->topScript.get();
    if (!top) return;
    // The very same record, not an equal one. A vehicle whose relationship is neither 0 nor 1 has
    // no list; its record is refreshed all the same.
    Refresh_Record(*storedTankProp);
    top->Stored_TankProp = storedTankProp;
    // Set to the limit, not past it: the next update still adds its frame time, and the one after
    // that runs the pass.
    assignCount = Assign_Frequency;
}

// Slot and record are released before the selection is examined, so they are gone even when the
// result is false. A null record has nothing to release and returns true.
bool Game_Controller_CS::Remove_Tank(const TankPropPtr& storedTankProp) {
    if (!storedTankProp) return true;
    int id = 0;
    if (Tank_ID_Control_CS* top = storedTankProp->topScript.get()) {
        id = top->Tank_ID;
        // The slot is emptied only if it holds this very vehicle; another one may be registered
        // under the same number.
        if (Slot_Occupied(id) && Operable_Tanks[size_t(id)].get() == top) Operable_Tanks[size_t(id)] = nullptr;
    }
    // The list is taken by identity rather than by Relationship, which an event may have changed.
    for (auto* list : {&friendlyTanks, &hostileTanks})
        std::erase_if(*list, [&](const TankPropPtr& p) { return p == storedTankProp; });
    // Removing a vehicle that is not selected leaves the selection alone.
    if (id != currentID) return true;
    // The lowest occupied slot takes over: if 3 was current and 5 and 8 remain, 5 is selected. The
    // removed vehicle's slot must already be empty, or the search could pick it again.
    for (int i = 1; i < kSlotCount; ++i) {
        if (Slot_Occupied(i)) {
            Cast_Current_ID(i);
            return true;
        }
    }
    return false;
}

namespace {
// A list of vehicle records as the vehicles' top objects, for dumps and the inspector.
std::vector<Ref<GameObject>> vehicle_roots(const std::vector<TankPropPtr>& list) {
    std::vector<Ref<GameObject>> out;
    // A vehicle that is gone leaves an empty entry, so positions match those of the record list.
    for (const TankPropPtr& p : list) out.emplace_back(p && p->topScript ? &p->topScript->object() : nullptr);
    return out;
}
}  // namespace

TG_COMPONENT(Game_Controller_CS, "Game_Controller_CS") {
    t.field("Assign_Frequency", &Game_Controller_CS::Assign_Frequency);
    t.field("Time_Scale", &Game_Controller_CS::Time_Scale);
    t.field("Gravity", &Game_Controller_CS::Gravity);
    t.field("Fixed_TimeStep", &Game_Controller_CS::Fixed_TimeStep);
    t.field("RC_Cam_Script", &Game_Controller_CS::RC_Cam_Script);
    t.field("Operable_Tanks", &Game_Controller_CS::Operable_Tanks);
    t.private_state("currentID", &Game_Controller_CS::current_id);
    t.private_state("currentTimeScale", &Game_Controller_CS::current_time_scale);
    t.private_state("assignCount", &Game_Controller_CS::assign_count);
    t.private_state("friendlyTanks", [](const Game_Controller_CS& c) { return vehicle_roots(c.friendly_tanks()); });
    t.private_state("hostileTanks", [](const Game_Controller_CS& c) { return vehicle_roots(c.hostile_tanks()); });
    t.unique();
}

}  // namespace tg

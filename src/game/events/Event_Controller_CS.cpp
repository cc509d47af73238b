#include "game/events/Event_Controller_CS.h"

#include "game/combat/Artillery_Fire_CS.h"
#include "game/core/Computer_Driver.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/core/game_messages.h"
#include "game/events/Message_Display.h"
#include "game/events/Trigger_Collider_CS.h"
#include "game/events/event_messages.h"
#include "platform/world/world.h"

namespace tg {

namespace {
bool Is_Destroyed(const GameObject& root) { return root.compare_tag("Finish"); }
bool Is_Friendly(const GameObject& root) { return root.compare_tag("Player"); }
// Whether a destroyed vehicle will come back.
bool Has_Respawns(const GameObject& root) {
    const auto* id = root.get_in_children<Tank_ID_Control_CS>(true);
    return id && id->ReSpawn_Times > 0;
}
}  // namespace

void Event_Controller_CS::on_create() { object().detach_to_root(true); }

void Event_Controller_CS::on_start() {
    // Arming: an event whose settings are incomplete stays unarmed, silently.
    switch (Trigger_Type) {
        case trigger_type::kTimer: isPrepared = true; break;
        case trigger_type::kDestroy: isPrepared = Set_Transforms(Trigger_Tanks); break;
        case trigger_type::kCollider:
            if (Trigger_Collider_CS* volume = Trigger_Collider_Script.get()) {
                volume->Get_Event_Controller(this);
                isPrepared = Trigger_Setting_Type != trigger_setting::kListed || Set_Transforms(Trigger_Tanks);
            }
            break;
        default: break;
    }
    switch (Event_Type) {
        case event_type::kSpawn:
            if (!Prefab_Object) isPrepared = false;
            break;
        case event_type::kMessage:
            if (GameObject* text = Event_Text.get()) {
                Text_Script = text->get<Message_Display>();
                if (!Text_Script) {
                    if (const ComponentType* t = find_component_type(Message_Display::kComponentName))
                        Text_Script = dynamic_cast<Message_Display*>(text->add_component(*t));
                }
            }
            if (!Text_Script) isPrepared = false;
            break;
        case event_type::kChangeAI:
        case event_type::kRemove:
            if (!Trigger_Itself_Flag) isPrepared = Set_Transforms(Target_Tanks);
            break;
        case event_type::kArtillery:
            if (!Artillery_Script || !Artillery_Target) isPrepared = false;
            break;
        default: break;
    }
}

bool Event_Controller_CS::Set_Transforms(std::vector<Ref<GameObject>>& tanks) {
    bool any = false;
    for (Ref<GameObject>& t : tanks)
        if (GameObject* o = t.get()) {
            t = &o->root();
            any = true;
        }
    return any;
}

void Event_Controller_CS::on_update() {
    if (!isPrepared) return;
    if (Trigger_Type == trigger_type::kTimer) {
        Timer();
    } else if (Trigger_Type == trigger_type::kDestroy) {
        if (Operator_Type == operator_type::kAnd)
            Check_Destroy_AND();
        else if (Operator_Type == operator_type::kOr)
            Check_Destroy_OR();
    }
}

void Event_Controller_CS::Timer() {
    currentTime += world().time().delta();
    if (currentTime >= Trigger_Time) {
        currentTime = 0;
        isPrepared = false;
        Start_Event();
    }
}

void Event_Controller_CS::Check_Destroy_AND() {
    // A vehicle removed from the scene counts as destroyed for the all-test and not at all for the count.
    if (All_Trigger_Flag) {
        for (const Ref<GameObject>& t : Trigger_Tanks)
            if (const GameObject* o = t.get(); o && !Is_Destroyed(*o)) return;
    } else {
        int count = 0;
        for (const Ref<GameObject>& t : Trigger_Tanks)
            if (const GameObject* o = t.get(); o && Is_Destroyed(*o)) ++count;
        if (count < Necessary_Num) return;
    }
    for (const Ref<GameObject>& t : Trigger_Tanks)
        if (const GameObject* o = t.get(); o && Is_Destroyed(*o) && Has_Respawns(*o)) return;
    isPrepared = false;
    Start_Event();
}

void Event_Controller_CS::Check_Destroy_OR() {
    for (const Ref<GameObject>& t : Trigger_Tanks) {
        const GameObject* o = t.get();
        if (!o || !Is_Destroyed(*o)) continue;
        // A destroyed root without an identity below it is no vehicle and does not count.
        if (!o->get_in_children<Tank_ID_Control_CS>(true) || Has_Respawns(*o)) continue;
        isPrepared = false;
        Start_Event();
        return;
    }
}

void Event_Controller_CS::Detect_Collider(GameObject* rootTransform) {
    if (!isPrepared || !rootTransform) return;
    switch (Trigger_Setting_Type) {
        case trigger_setting::kAnyFriendly: Check_Collider_Any(rootTransform, true); break;
        case trigger_setting::kAnyHostile: Check_Collider_Any(rootTransform, false); break;
        case trigger_setting::kListed:
            if (Operator_Type == operator_type::kOr)
                Check_Collider_OR(rootTransform);
            else if (Operator_Type == operator_type::kAnd)
                Check_Collider_AND(rootTransform);
            break;
        default: break;
    }
}

bool Event_Controller_CS::Acts_On_Trigger_Vehicle() const {
    return (Event_Type == event_type::kChangeAI || Event_Type == event_type::kRemove) && Trigger_Itself_Flag;
}

void Event_Controller_CS::Check_Collider_AND(GameObject* root) {
    for (Ref<GameObject>& t : Trigger_Tanks) {
        if (t.get() != root) continue;
        t = nullptr;
        if (All_Trigger_Flag) {
            for (const Ref<GameObject>& r : Trigger_Tanks)
                if (r) return;
        } else {
            int crossed = 0;
            for (const Ref<GameObject>& r : Trigger_Tanks)
                if (!r) ++crossed;
            if (crossed < Necessary_Num) return;
        }
        isPrepared = false;
        Start_Event();
        return;
    }
}

void Event_Controller_CS::Check_Collider_OR(GameObject* root) {
    for (Ref<GameObject>& t : Trigger_Tanks) {
        if (t.get() != root) continue;
        isPrepared = false;
        if (Acts_On_Trigger_Vehicle()) {
            if (!Target_Tanks.empty()) Target_Tanks[0] = root;
            t = nullptr;
            // The event fires again for each further listed vehicle that drives in.
            for (const Ref<GameObject>& r : Trigger_Tanks)
                if (r) {
                    isPrepared = true;
                    break;
                }
        }
        Start_Event();
        return;
    }
}

void Event_Controller_CS::Check_Collider_Any(GameObject* root, bool friendly) {
    if (Is_Friendly(*root) != friendly) return;
    if (Acts_On_Trigger_Vehicle() && !Target_Tanks.empty()) Target_Tanks[0] = root;
    // Stays armed: it acts on every qualifying vehicle that drives in.
    Start_Event();
}

void Event_Controller_CS::Start_Event() {
    Destroy_Useless_Events();
    Enable_Disabled_Events();
    switch (Event_Type) {
        case event_type::kSpawn: Spawn_Tank(); break;
        case event_type::kMessage: Show_Message(); break;
        case event_type::kChangeAI: Change_AI_Settings(); break;
        case event_type::kRemove: Remove_Tank(); break;
        case event_type::kArtillery: Artillery_Fire(); break;
        case event_type::kNone: End_Event(); break;
        default: break;
    }
}

void Event_Controller_CS::Destroy_Useless_Events() {
    for (Ref<Event_Controller_CS>& e : Useless_Events) {
        if (Event_Controller_CS* ev = e.get(); ev && ev != this) world().destroy(ev->object());
        e = nullptr;
    }
}

void Event_Controller_CS::Enable_Disabled_Events() {
    for (Ref<Event_Controller_CS>& e : Disabled_Events) {
        if (Event_Controller_CS* ev = e.get()) ev->set_enabled(true);
        e = nullptr;
    }
}

void Event_Controller_CS::Spawn_Tank() {
    GameObject* prefab = Prefab_Object.get();
    if (!prefab) return;
    isPrepared = false;
    GameObject& self = object();
    world().instantiate(*prefab, self.position(), self.rotation(), &self);
    // The spawned vehicle's identity, driver and shells read this component when they start, which is
    // within this frame; the removal takes effect at its end.
    world().destroy(*this);
}

void Event_Controller_CS::Show_Message() {
    if (Message_Display* text = Text_Script.get())
        text->Receive_Text(Event_Message, Event_Message_Color, Event_Message_Time);
    End_Event();
}

void Event_Controller_CS::Change_AI_Settings() {
    for (const Ref<GameObject>& t : Target_Tanks) {
        GameObject* root = t.get();
        if (!root) continue;
        if (auto* event = root->get_in_children<Event_Controller_CS>(true)) {
            event->WayPoint_Pack = New_WayPoint_Pack;
            event->Patrol_Type = New_Patrol_Type;
            event->Follow_Target = New_Follow_Target;
            event->No_Attack = New_No_Attack;
            event->Visibility_Radius = New_Visibility_Radius;
            event->Approach_Distance = New_Approach_Distance;
            event->OpenFire_Distance = New_OpenFire_Distance;
            event->Lost_Count = New_Lost_Count;
            event->Face_Enemy = New_Face_Enemy;
            event->Face_Offest_Angle = New_Face_Offest_Angle;
        }
        if (auto* ai = root->get_in_children<Computer_Driver>(true))
            world().send(ai->object(), msg::Change_AI_Settings, this);
        if (auto* id = root->get_in_children<Tank_ID_Control_CS>(true)) {
            id->WayPoint_Pack = New_WayPoint_Pack;
            id->Patrol_Type = New_Patrol_Type;
            id->Follow_Target = New_Follow_Target;
            id->No_Attack = New_No_Attack;
            id->Visibility_Radius = New_Visibility_Radius;
            id->Approach_Distance = New_Approach_Distance;
            id->OpenFire_Distance = New_OpenFire_Distance;
            id->Lost_Count = New_Lost_Count;
            id->Face_Enemy = New_Face_Enemy;
            id->Face_Offest_Angle = New_Face_Offest_Angle;
            if (Renew_ReSpawn_Times_Flag) id->ReSpawn_Times = New_ReSpawn_Times;
        }
    }
    if (!isPrepared) End_Event();
}

void Event_Controller_CS::Remove_Tank() {
    for (const Ref<GameObject>& t : Target_Tanks) {
        GameObject* root = t.get();
        if (!root) continue;
        if (auto* event = root->get_in_children<Event_Controller_CS>(true); event && event != this)
            world().destroy(*event);
        if (auto* id = root->get_in_children<Tank_ID_Control_CS>(true)) id->start_routine(msg::Remove_Tank, 0.0f);
    }
    if (!isPrepared) End_Event();
}

void Event_Controller_CS::Artillery_Fire() {
    if (Artillery_Fire_CS* artillery = Artillery_Script.get()) artillery->Fire(Artillery_Target.get(), Artillery_Num);
    End_Event();
}

void Event_Controller_CS::End_Event() {
    isPrepared = false;
    world().destroy(object());
}

TG_COMPONENT(Event_Controller_CS, "Event_Controller_CS") {
    using E = Event_Controller_CS;
    t.field("Trigger_Type", &E::Trigger_Type);
    t.field("Trigger_Time", &E::Trigger_Time);
    t.field("Trigger_Setting_Type", &E::Trigger_Setting_Type);
    t.field("Trigger_Tanks", &E::Trigger_Tanks);
    t.field("Operator_Type", &E::Operator_Type);
    t.field("All_Trigger_Flag", &E::All_Trigger_Flag);
    t.field("Necessary_Num", &E::Necessary_Num);
    t.field("Trigger_Collider_Script", &E::Trigger_Collider_Script);
    t.field("Useless_Events", &E::Useless_Events);
    t.field("Disabled_Events", &E::Disabled_Events);
    t.field("Event_Type", &E::Event_Type);
    t.field("Event_Text", &E::Event_Text);
    t.field("Event_Message", &E::Event_Message);
    t.field("Event_Message_Color", &E::Event_Message_Color);
    t.field("Event_Message_Time", &E::Event_Message_Time);
    t.field("Prefab_Object", &E::Prefab_Object);
    identity_fields(t);
    t.field("OverWrite_Flag", &E::OverWrite_Flag);
    ai_settings_fields(t);
    respawn_fields(t);
    t.field("Trigger_Itself_Flag", &E::Trigger_Itself_Flag);
    t.field("Target_Tanks", &E::Target_Tanks);
    t.field("New_WayPoint_Pack", &E::New_WayPoint_Pack);
    t.field("New_Patrol_Type", &E::New_Patrol_Type);
    t.field("New_Follow_Target", &E::New_Follow_Target);
    t.field("New_No_Attack", &E::New_No_Attack);
    t.field("New_Visibility_Radius", &E::New_Visibility_Radius);
    t.field("New_Approach_Distance", &E::New_Approach_Distance);
    t.field("New_OpenFire_Distance", &E::New_OpenFire_Distance);
    t.field("New_Lost_Count", &E::New_Lost_Count);
    t.field("New_Face_Enemy", &E::New_Face_Enemy);
    t.field("New_Face_Offest_Angle", &E::New_Face_Offest_Angle);
    t.field("Renew_ReSpawn_Times_Flag", &E::Renew_ReSpawn_Times_Flag);
    t.field("New_ReSpawn_Times", &E::New_ReSpawn_Times);
    t.field("Artillery_Script", &E::Artillery_Script);
    t.field("Artillery_Target", &E::Artillery_Target);
    t.field("Artillery_Num", &E::Artillery_Num);
    t.field("Trigger_Num", &E::Trigger_Num);
    t.field("Useless_Event_Num", &E::Useless_Event_Num);
    t.field("Disabled_Event_Num", &E::Disabled_Event_Num);
    t.field("Target_Num", &E::Target_Num);
    t.field("Spawn_Tank_Flag", &E::Spawn_Tank_Flag);
}

}  // namespace tg

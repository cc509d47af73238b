/*
 * Rebuilds the turret's hierarchy by child name, then broadcasts Complete_Turret and removes
 * itself. on_start picks the single or the multiple layout, and both lead to Finish. The broadcast
 * has to come after the moves, because its receivers read their parent, children and local pose
 * from the finished hierarchy. A child turret keeps this component until on_update has run.
 */
#include "game/vehicle/turret/Turret_Finishing_CS.h"

#include <string>

#include "game/combat/gun_messages.h"
#include "game/vehicle/turret/turret_messages.h"
#include "platform/world/world.h"

namespace tg {

namespace {

GameObject* direct_child(GameObject& o, const std::string& name) {
    for (GameObject* c : o.children())
        if (c->name() == name) return c;
    return nullptr;
}

}  // namespace

void Turret_Finishing_CS::on_start() {
    thisTransform = &object();
    int barrels = 0;
    // Counts by prefix, so Barrel_Base_1 counts as well. A turret without barrels also takes the
    // multiple route.
    for (GameObject* c : object().children())
        if (c->name().size() >= 11 && c->name().compare(0, 11, "Barrel_Base") == 0) ++barrels;
    if (barrels == 1)
        Single_Barrel();
    else
        Multiple_Barrels();
}

void Turret_Finishing_CS::Single_Barrel() {
    GameObject& o = object();
    turretBase = direct_child(o, "Turret_Base");
    cannonBase = direct_child(o, "Cannon_Base");
    barrelBase = direct_child(o, "Barrel_Base");
    // All three are looked up before the first move, so a missing name leaves the hierarchy as it
    // was and no Complete_Turret is sent.
    if (!turretBase || !cannonBase || !barrelBase) {
        Error();
        return;
    }
    barrelBase->set_parent(cannonBase.get());
    cannonBase->set_parent(turretBase.get());
    Finish();
}

void Turret_Finishing_CS::Multiple_Barrels() {
    GameObject& o = object();
    turretBase = direct_child(o, "Turret_Base");
    if (!turretBase) {
        Error();
    } else {
        // The child count is read again on every pass: it shrinks as the bases move away.
        for (int i = 1; i <= o.child_count(); ++i) {
            GameObject* cannon = direct_child(o, "Cannon_Base_" + std::to_string(i));
            if (!cannon) continue;
            cannonBase = cannon;
            cannon->set_parent(turretBase.get());
            const std::string barrelName = "Barrel_Base_" + std::to_string(i);
            // direct_child finds one barrel at a time, so further passes can collect more barrels
            // of the same name for this cannon.
            for (int k = 0; k < o.child_count(); ++k) {
                GameObject* barrel = direct_child(o, barrelName);
                if (!barrel) continue;
                barrelBase = barrel;
                barrel->set_parent(cannon);
            }
        }
    }
    // Only the turret base is expected to remain, so a second child means that a part was not
    // moved. Finish still runs and sends Complete_Turret.
    if (o.child_count() >= 2) Error();
    Finish();
}

void Turret_Finishing_CS::Finish() {
    finished = true;
    world().broadcast(object(), msg::Complete_Turret);
    if (Child_Flag) {
        if (turretBase) world().broadcast(*turretBase, msg::Set_ChildTurret);
        return;  // kept for the first frame, which moves the child turret under its parent
    }
    world().destroy(*this);
}

void Turret_Finishing_CS::Error() {
    world().log().error("'Turret_Finishing_CS(Script)' could not change the hierarchy of the Turret. " +
                        object().root().name());
    world().log().warning("Make sure the names of 'Turret_Base', 'Cannon_Base' and 'Barrel_Base'.");
    world().destroy(*this);
}

void Turret_Finishing_CS::on_update() {
    if (Child_Flag && finished) {
        GameObject* parentBase = Parent_Transform ? direct_child(*Parent_Transform, "Turret_Base") : nullptr;
        // An assigned parent without a direct child named Turret_Base leaves this turret where it
        // is, without a message.
        if (parentBase) {
            object().set_parent(parentBase);
        } else if (!Parent_Transform) {
            world().log().error("'Parent_Transform' for the Child Turret is not assigned in " + object().root().name());
        }
    }
    world().destroy(*this);
}

TG_COMPONENT(Turret_Finishing_CS, "Turret_Finishing_CS") {
    t.field("Child_Flag", &Turret_Finishing_CS::Child_Flag);
    t.field("Parent_Transform", &Turret_Finishing_CS::Parent_Transform);
}

}  // namespace tg

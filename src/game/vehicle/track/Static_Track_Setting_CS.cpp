/*
 * Turns one physical belt piece into a static one in two stages. First it looks up its neighbours
 * by number and keeps a contact record: type 1 with the names of the road wheel and its parent, or
 * type 0 with empty names. The Set_Static_Track_Value message then reads this record and those of
 * the neighbours, so contacts must be gathered before it is sent.
 */
#include "game/vehicle/track/Static_Track_Setting_CS.h"

#include <charconv>

#include "game/vehicle/track/Stabilizer_CS.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

void Static_Track_Setting_CS::on_enable() {
    if (initialized) return;
    Find_Neighbours();
}

void Static_Track_Setting_CS::Find_Neighbours() {
    // Set before the checks, so a piece with an unusable name logs its error once and later
    // enables do not search again.
    initialized = true;
    const std::string& name = object().name();
    GameObject* parent = object().parent();
    int n = 0;
    const char* digits = name.data() + std::min(name.size(), kPrefixLength);
    const auto [end, ec] = std::from_chars(digits, name.data() + name.size(), n);
    if (!parent || name.size() <= kPrefixLength || ec != std::errc() || end != name.data() + name.size()) {
        world().log().error("Static_Track_Setting_CS on '" + object().path() +
                            "': a belt piece needs a parent and a name of a 12-character prefix and a number.");
        return;
    }
    const std::string prefix = name.substr(0, kPrefixLength);
    auto child = [&](int number) { return parent->find(prefix + std::to_string(number)); };
    GameObject* front = child(n + 1);
    frontTransform = front ? front : child(1);
    GameObject* rear = child(n - 1);
    // Closes the loop. child_count() covers both sides, so with 80 pieces number 1 finds no number
    // 0 and takes number 40, just as number 40 takes number 1 in front.
    rearTransform = rear ? rear : child(parent->child_count() / 2);
}

void Static_Track_Setting_CS::Touch(const GameObject& wheel) {
    anchorName = wheel.name();
    anchorParentName = wheel.parent() ? wheel.parent()->name() : std::string();
    type = 1;
}

void Static_Track_Setting_CS::on_collision_stay(const Collision& collision) {
    const GameObject* other = collision.object;
    if (!other || collision.contacts.empty() || !other->parent()) return;
    const std::string& name = other->name();
    if (name.size() >= 9 && name.rfind("RoadWheel", 0) == 0) Touch(*other);
}

void Static_Track_Setting_CS::on_collision_exit(const Collision&) {
    // An exit clears the record whatever object left; a wheel still in contact writes it again on
    // its next stay report.
    type = 0;
    anchorName.clear();
    anchorParentName.clear();
}

void Static_Track_Setting_CS::Set_Static_Track_Value() {
    GameObject& o = object();
    auto& track = o.add<Static_Track_CS>();
    track.Front_Transform = frontTransform;
    track.Rear_Transform = rearTransform;
    auto touches = [](GameObject* piece) {
        const auto* s = piece ? piece->get<Static_Track_Setting_CS>() : nullptr;
        return s && s->type == 1;
    };
    // A piece on a wheel is an anchor, one next to such a piece is dynamic, and the rest slide: if
    // only piece 5 touches, 4 and 6 are dynamic and 7 slides. A neighbour without this component
    // counts as not touching.
    if (type == 1) {
        track.Type = Static_Track_CS::kAnchor;
        track.Anchor_Name = anchorName;
        track.Anchor_Parent_Name = anchorParentName;
    } else if (touches(frontTransform.get()) || touches(rearTransform.get())) {
        track.Type = Static_Track_CS::kDynamic;
    } else {
        track.Type = Static_Track_CS::kSlide;
    }
    track.set_enabled(false);
    if (auto* c = o.get<HingeJoint>()) world().destroy(*c);
    if (auto* c = o.get<RigidBody>()) world().destroy(*c);
    // The physical piece's damage settings (a combat component, from the module above this one).
    if (const ComponentType* damage = find_component_type("Damage_Control_CS"))
        if (Component* c = o.get(*damage)) world().destroy(*c);
    if (auto* c = o.get<Stabilizer_CS>()) world().destroy(*c);
    if (auto* box = o.get<BoxCollider>()) box->set_enabled(false);
    // Counts down so that the indices still to come stay valid even if a destroyed child leaves
    // the list at once.
    for (int i = o.child_count() - 1; i >= 0; --i) world().destroy(*o.child(i));
    world().destroy(*this);
}

TG_COMPONENT(Static_Track_Setting_CS, "Static_Track_Setting_CS") {
    t.handler<&Static_Track_Setting_CS::Set_Static_Track_Value>(msg::Set_Static_Track_Value);
}

}  // namespace tg

#include "game/hud/UI_PosMarker_Control_CS.h"

#include "platform/world/world.h"

namespace tg {

void UI_PosMarker_Control_CS::Create_PosMarker(const TankPropPtr& storedTankProp) {
    if (!tankProp) {
        tankProp = storedTankProp;
        return;
    }
    GameObject& self = object();
    GameObject& copy = world().instantiate(self, Vec3{0, 0, 0}, Quat::identity());
    // Later look-ups by name must still find a marker, so the copy keeps the name.
    copy.set_name(self.name());
    copy.set_parent(self.parent(), true);
    if (auto* marker = copy.get<UI_PosMarker_Control_CS>()) marker->tankProp = storedTankProp;
}

TG_COMPONENT(UI_PosMarker_Control_CS, "UI_PosMarker_Control_CS") {
    t.field("Show_All", &UI_PosMarker_Control_CS::Show_All);
    t.field("Friend_Color", &UI_PosMarker_Control_CS::Friend_Color);
    t.field("Hostile_Color", &UI_PosMarker_Control_CS::Hostile_Color);
    t.field("Upper_Offset", &UI_PosMarker_Control_CS::Upper_Offset);
    t.field("Side_Offset", &UI_PosMarker_Control_CS::Side_Offset);
}

}  // namespace tg

#include "game/camera/RC_Camera_CS.h"

#include "platform/world/game_object.h"

namespace tg {

void RC_Camera_CS::Receive_Current_ID(int id) { currentID = id; }

TG_COMPONENT(RC_Camera_CS, "RC_Camera_CS") {
    t.field("Input_Type", &RC_Camera_CS::Input_Type);
    t.field("FOV", &RC_Camera_CS::FOV);
    t.field("Horizontal_Speed", &RC_Camera_CS::Horizontal_Speed);
    t.field("Vertical_Speed", &RC_Camera_CS::Vertical_Speed);
    t.field("Zoom_Speed", &RC_Camera_CS::Zoom_Speed);
    t.field("Min_FOV", &RC_Camera_CS::Min_FOV);
    t.field("Max_FOV", &RC_Camera_CS::Max_FOV);
    t.field("Position_Pack", &RC_Camera_CS::Position_Pack);
}

}  // namespace tg

/*
 * Places and colours one vehicle's marker each frame. Create_PosMarker binds a vehicle record to
 * this marker or to a copy; on_late_update then lets Set_Enabled choose visibility and colour, and
 * only a shown marker goes on to Set_Position. The marker destroys itself once its vehicle's
 * identity component is gone.
 */
#include "game/hud/UI_PosMarker_Control_CS.h"

#include <algorithm>

#include "game/ai/AI_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg {

void UI_PosMarker_Control_CS::on_create() {
    thisTransform = &object();
    thisImage = object().get<Image>();
    leftRot = euler(0, 0, -90);
    rightRot = euler(0, 0, 90);
}

// An unbound marker keeps the record for itself. Once bound it never changes vehicle, and each
// later call clones the object and binds the clone instead.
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

void UI_PosMarker_Control_CS::on_late_update() {
    // A marker still unbound at its first late update is destroyed too, so Create_PosMarker has to
    // come before that.
    if (!tankProp || !tankProp->topScript) {
        world().destroy(object());
        return;
    }
    if (Set_Enabled()) Set_Position();
}

void UI_PosMarker_Control_CS::Show(bool shown) {
    if (Image* image = thisImage.get(); image && image->enabled() != shown) image->set_enabled(shown);
}

bool UI_PosMarker_Control_CS::Set_Enabled() {
    const Tank_ID_Control_CS* top = tankProp->topScript.get();
    const GameObject* root = &top->object().root();
    // The vehicle marked as current gets no marker, nor does one whose root carries the "Finish"
    // tag.
    if (top->Is_Current || root->compare_tag("Finish")) {
        Show(false);
        return false;
    }
    // Only computer drivers have a state to show; the record holds them by their lower interface.
    const AI_CS* ai = dynamic_cast<const AI_CS*>(tankProp->aiScript.get());
    Image* image = thisImage.get();
    if (top->Relationship == 1) {
        if (ai) {
            // A hostile driver at action 0 is hidden unless Show_All is set, and then drawn at 0.2
            // opacity. With any other action it is opaque while Detect_Flag holds and faint
            // otherwise. Without a computer driver the alpha stays as Hostile_Color has it.
            if (ai->Action_Type == 0) {
                if (!Show_All) {
                    Show(false);
                    return false;
                }
                Hostile_Color.a = kFaintAlpha;
            } else {
                Hostile_Color.a = ai->Detect_Flag ? 1.0f : kFaintAlpha;
            }
        }
        Show(true);
        if (image) image->color = Hostile_Color;
        return true;
    }
    if (top->Relationship == 0) {
        // Friends are never hidden for being idle: action 0 only fades them to 0.2, and detection
        // plays no part.
        if (ai) Friend_Color.a = ai->Action_Type == 0 ? kFaintAlpha : 1.0f;
        Show(true);
        if (image) image->color = Friend_Color;
        return true;
    }
    // Other Relationship values leave the image untouched and skip the positioning.
    return false;
}

// Returns the height at which a marker at pos clears the inset views. The raised height carries
// into the tests of the cameras that follow. An inset from y 0 to 200 catches a marker at 210,
// within the margin of 20, and lifts it to 220.
float UI_PosMarker_Control_CS::Clear_Of_Insets(Vec2 pos, const Camera* mainCamera) {
    const Renderer& renderer = world().subsystem<Renderer>();
    const float width = float(renderer.screen_width());
    const float height = float(renderer.screen_height());
    for (const Ref<Camera>& ref : renderer.registered_cameras()) {
        const Camera* c = ref.get();
        if (!c || c == mainCamera || !c->is_active_and_enabled()) continue;
        const Rect r = c->pixel_rect();
        if (r.width >= width && r.height >= height) continue;  // a full view is no inset
        if (pos.x >= r.x && pos.x <= r.x + r.width && pos.y >= r.y - kInsetMargin &&
            pos.y <= r.y + r.height + kInsetMargin)
            pos.y = r.y + r.height + kInsetMargin;
    }
    return pos.y;
}

void UI_PosMarker_Control_CS::Set_Position() {
    GameObject* hull = tankProp->bodyTransform.get();
    Camera* camera = Camera::main(world());
    // With no hull or main camera the marker stays where it last stood.
    if (!hull || !camera) return;
    const Renderer& renderer = world().subsystem<Renderer>();
    const float width = float(renderer.screen_width());
    const float height = float(renderer.screen_height());
    const Vec3 target = hull->position();
    // The distance sets the height of an edge marker: 250 units give 0.5 * 0.7 + 0.2 = 0.55, or
    // 594 pixels on a screen 1080 high.
    const float d = length(target - camera->object().position());
    const Vec3 p = camera->world_to_screen_point(target);
    // An edge marker stands at 20 % of the screen height for a vehicle at the camera and rises to
    // 90 % at 500 units and beyond.
    const float h = (std::min(d / 500.0f, 1.0f) * 0.7f + 0.2f) * height;
    GameObject& self = object();
    Vec2 pos;
    Quat rot = Quat::identity();
    bool edge = true;
    // A positive z means in front of the camera. Both screen borders count as on screen, so x
    // equal to 0 or to the width still gets the upright marker at the top.
    if (p.z > 0) {
        if (p.x < 0) {
            pos = {Side_Offset, h};
            rot = leftRot;
        } else if (p.x > width) {
            pos = {width - Side_Offset, h};
            rot = rightRot;
        } else {
            pos = {p.x, height - Upper_Offset};
            edge = false;
        }
    } else if (p.x > width * 0.5f) {
        // Behind the camera the projection is mirrored.
        pos = {Side_Offset, h};
        // On a screen 1920 wide, a vehicle behind that projects to x 1500 gets the left edge.
        rot = leftRot;
    } else {
        pos = {width - Side_Offset, h};
        rot = rightRot;
    }
    // An edge marker never stands on an inset view (the gun sight's small window): it goes up to
    // just above it.
    if (edge) pos.y = Clear_Of_Insets(pos, camera);
    self.set_local_rotation(rot);
    self.set_position(Vec3{pos.x, pos.y, p.z});
}

TG_COMPONENT(UI_PosMarker_Control_CS, "UI_PosMarker_Control_CS") {
    t.field("Show_All", &UI_PosMarker_Control_CS::Show_All);
    t.field("Friend_Color", &UI_PosMarker_Control_CS::Friend_Color);
    t.field("Hostile_Color", &UI_PosMarker_Control_CS::Hostile_Color);
    t.field("Upper_Offset", &UI_PosMarker_Control_CS::Upper_Offset);
    t.field("Side_Offset", &UI_PosMarker_Control_CS::Side_Offset);
}

}  // namespace tg

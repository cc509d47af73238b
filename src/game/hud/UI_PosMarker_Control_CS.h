#pragma once
// The position marker of one vehicle on the heads-up display: along the top edge of the screen above
// a vehicle in front of the camera, on the left or right edge (turned sideways, its height telling the
// distance) for one off to that side or behind. Its colour tells friend from foe and its opacity what
// a computer-controlled vehicle is doing. The first vehicle takes the scene's marker object; every
// further one gets a copy of it.
#include "game/core/Pos_Marker.h"
#include "platform/math/color.h"
#include "platform/math/quat.h"
#include "platform/math/vec.h"

namespace tg {

class Camera;
class Image;

class UI_PosMarker_Control_CS : public Pos_Marker {
public:
    bool Show_All = false;
    Color Friend_Color{0, 0, 1, 1};
    Color Hostile_Color{1, 0, 0, 1};
    float Upper_Offset = 14;
    float Side_Offset = 28;

    // The opacity of a computer vehicle's marker while it does not see its target, or has not yet.
    static constexpr float kFaintAlpha = 0.2f;
    // How far above an inset view an edge marker is lifted: half a marker and a little gap.
    static constexpr float kInsetMargin = 20;

    void on_create() override;
    void on_late_update() override;

    // The first vehicle takes this marker; every further one gets a copy of the marker object.
    void Create_PosMarker(const TankPropPtr& storedTankProp) override;
    const TankPropPtr& tank_prop() const { return tankProp; }

private:
    bool Set_Enabled();
    void Set_Position();
    void Show(bool shown);
    float Clear_Of_Insets(Vec2 pos, const Camera* mainCamera);

    TankPropPtr tankProp;
    Ref<GameObject> thisTransform;
    Ref<Image> thisImage;
    Quat leftRot;
    Quat rightRot;
};

}  // namespace tg

#pragma once
// A belt drawn as one mesh per side whose texture is scrolled along the belt as the side's reference
// wheel turns. The reference wheel's local Y position tells the side (above 0 is the left).
#include <string>

#include "platform/render/material.h"
#include "platform/world/component.h"

namespace tg {

class MainBody_Setting_CS;

class Track_Scroll_CS : public Component {
public:
    Ref<GameObject> Reference_Wheel;
    float Scroll_Rate = 0.0005f;
    std::string Tex_Name = "_MainTex";

    void on_enable() override;
    void on_update() override;

    // Message handlers
    void Get_MainScript(Ref<MainBody_Setting_CS> script) { mainScript = script; }
    void TrackBroken_Linkage(int side);

    int direction_side() const { return direction; }
    float offset() const { return offsetX; }
    const MaterialPtr& material() const { return thisMaterial; }

private:
    MaterialPtr thisMaterial;
    int direction = 0;
    float previousAng = 0;
    float offsetX = 0;
    Ref<MainBody_Setting_CS> mainScript;
    bool initialized = false;
    // The reference wheel's transform version when its angle was last read: while it stays, the wheel
    // has not turned and the offset stands.
    uint32_t referenceVersion = 0;
    bool referenceRead = false;
};

}  // namespace tg

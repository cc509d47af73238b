#pragma once
// A wheel without a rigid body that spins in step with a physical reference wheel, at the rate that
// the belt's speed implies for its own radius. It follows either the static track of its vehicle or
// the scrolling belt of its side, whichever introduces itself. A local Y position above 0 is the left.
#include "platform/world/component.h"

namespace tg {

class MainBody_Setting_CS;
class Static_Track_CS;
class Track_Scroll_CS;

class Static_Wheel_CS : public Component {
public:
    float Radius_Offset = 0;

    void on_create() override;
    void on_update() override;

    // Message handlers
    void Get_MainScript(Ref<MainBody_Setting_CS> script) { mainScript = script; }
    void Get_Static_Track(Ref<Static_Track_CS> script);
    void Get_Track_Scroll(Ref<Track_Scroll_CS> script);
    void TrackBroken_Linkage(int side);

    float rate() const { return rate_; }
    bool is_left() const { return isLeft; }
    bool with_static_track() const { return withStaticTrack; }

private:
    bool isLeft = false;
    float rate_ = 0;
    Ref<MainBody_Setting_CS> mainScript;
    Ref<Static_Track_CS> trackScript;
    Ref<Track_Scroll_CS> scrollScript;
    bool withStaticTrack = false;
    float previousReferenceAng = 0;
    uint32_t referenceVersion = 0;  // the reference wheel's transform version when last read
    bool referenceRead = false;
};

}  // namespace tg

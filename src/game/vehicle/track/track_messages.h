#pragma once
// The messages between the running gear's parts: belt pieces, wheels and the track scroller.
#include "platform/world/message.h"

namespace tg {

class Static_Track_CS;
class Track_Scroll_CS;

namespace msg {

// A track is broken; the payload is its side (0 left, 1 right).
TG_MESSAGE(TrackBroken_Linkage, int);
TG_MESSAGE(Get_Static_Track, Ref<Static_Track_CS>);
TG_MESSAGE(Get_Track_Scroll, Ref<Track_Scroll_CS>);
TG_MESSAGE(Start_Breaking, void);
// A static belt comes apart piece by piece; the payload is whether it is the left side.
TG_MESSAGE(Disable_and_Destroy, bool);
// The building tools turn a physical belt piece into a static one.
TG_MESSAGE(Set_Static_Track_Value, void);

}  // namespace msg
}  // namespace tg

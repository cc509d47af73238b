#pragma once
// An invisible volume that tells scenario events which vehicles drive into it: on every vehicle
// collider (layer 11) that enters, each registered event is given the collider's root object. The
// events decide for themselves whether they are armed.
#include <vector>

#include "platform/world/component.h"

namespace tg {

class Event_Controller_CS;

class Trigger_Collider_CS : public Component {
public:
    void on_create() override;
    void on_trigger_enter(Collider& other) override;

    // An event registers once, when it arms; nothing checks for duplicates.
    void Get_Event_Controller(Event_Controller_CS* eventScript);

    size_t event_count() const { return eventScripts.size(); }

private:
    std::vector<Ref<Event_Controller_CS>> eventScripts;
};

}  // namespace tg

#pragma once
// The messages of the scenario events.
#include "platform/world/message.h"

namespace tg {

class Event_Controller_CS;

namespace msg {

// To the object of a vehicle's computer driver: take the event's new settings and patrol or follow
// anew. The driver lives in a module above the events, so the event reaches it by message.
TG_MESSAGE(Change_AI_Settings, Event_Controller_CS*);

}  // namespace msg
}  // namespace tg

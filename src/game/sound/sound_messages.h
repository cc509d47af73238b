#pragma once
// The vehicle sounds' own stepped routine, started by name every physics step while ready.
#include "platform/world/message.h"

namespace tg::msg {

TG_MESSAGE(Impact_Sound, void);

}  // namespace tg::msg

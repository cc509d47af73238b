#pragma once
#include <string>

#include "platform/physics/physics.h"
namespace tg { struct Tank_ID {}; }

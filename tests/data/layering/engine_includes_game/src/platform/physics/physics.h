#pragma once
#include "platform/world/world.h"
#include "game/core/Tank_ID.h"
namespace tg { struct Physics {}; }

#include "game/ai/AI.h"
#include "platform/world/world.h"

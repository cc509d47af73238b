#include "game/ai/AI.h"
#include "platform/world/world.h"
#include "platform/physics/internal/bullet_world.h"

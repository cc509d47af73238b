#include "game/core/Tank_ID.h"
#include "game/ai/AI.h"

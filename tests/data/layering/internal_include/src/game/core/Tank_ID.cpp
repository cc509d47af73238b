#include "game/core/Tank_ID.h"

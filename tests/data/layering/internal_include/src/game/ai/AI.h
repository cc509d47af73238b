#pragma once
#include "game/core/Tank_ID.h"
namespace tg { struct AI {}; }

#pragma once
#include "platform/world/world.h"
namespace tg { struct Physics {}; }

#include "platform/physics/physics.h"
#include "platform/physics/internal/bullet_world.h"

#include <btBulletDynamicsCommon.h>

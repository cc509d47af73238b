#include "game/ai/AI.h"
#include "platform/world/world.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

/*
 * An empty program that includes a game header and a platform header.
 */
#include "game/ai/AI.h"
#include "platform/physics/physics.h"
int main() {}

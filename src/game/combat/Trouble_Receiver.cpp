/*
 * Times an outage: Trouble sets the flag and starts the routine that clears it after the wait.
 */
#include "game/combat/Trouble_Receiver.h"

namespace tg {

bool Trouble_Receiver::Trouble(float count) {
    if (isTrouble) return false;
    isTrouble = true;
    start_routine(Trouble_Count(count), "Trouble_Count");
    return true;
}

Routine Trouble_Receiver::Trouble_Count(float count) {
    co_await wait_seconds(count);
    isTrouble = false;
}

}  // namespace tg

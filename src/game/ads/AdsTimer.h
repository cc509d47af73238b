#pragma once
// Counts play time and opens the ad panel when `AdsTime` is reached, announcing it two seconds ahead
// with a loading text. The panel's buttons reset the timer or return to the title.
#include "platform/world/component.h"

namespace tg {

class AdsTimer : public Component {
public:
    Ref<GameObject> AdsTimePanel;
    Ref<GameObject> AdsLoadingText;
    float AdsTime = 0;

    void on_update() override;
    void ResetAds();
    void ReturnToHome();

    float timer() const { return Timer; }

private:
    float Timer = 0;
};

}  // namespace tg

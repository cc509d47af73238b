#pragma once
// Makes the button on its object show the scene's interstitial ad.
#include "platform/ui/widgets.h"
#include "platform/world/component.h"

namespace tg {

class ShowAds : public Component {
public:
    void on_start() override;

private:
    Ref<Button> ShowButton;
};

}  // namespace tg

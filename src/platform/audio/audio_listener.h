#pragma once
// The ears of the scene, usually on the camera in use. One listener is heard at a time: the most
// recently enabled one that is still enabled. The global listener volume scales every sound.
#include "platform/world/component.h"

namespace tg {

class World;

class AudioListener : public Component {
public:
    static void set_volume(World& world, float volume);
    static float volume(World& world);

    void on_enable() override;
};

}  // namespace tg

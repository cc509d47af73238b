#pragma once
// The converter from a physical belt piece to a static one. While the vehicle is being built it sits
// on each piece of a physical belt, learns from the physics contacts which road wheel the piece rests
// on, and on Set_Static_Track_Value replaces itself by a configured (and disabled) Static_Track_CS.
//
// Pieces are named with a 12-character prefix followed by their number, counting from 1 along each
// side's loop; the parent holds the pieces of both sides and nothing else.
#include <string>

#include "platform/world/component.h"

namespace tg {

class Static_Track_Setting_CS : public Component {
public:
    static constexpr size_t kPrefixLength = 12;

    void on_enable() override;
    void on_collision_stay(const Collision& collision) override;
    void on_collision_exit(const Collision& collision) override;

    // Message handler
    void Set_Static_Track_Value();

    // Finds the neighbour pieces by name (what the first enable does); the building tools call it
    // on pieces that are converted without being played.
    void Find_Neighbours();
    // Records that the piece rests on `wheel`, as a contact with it does; the building tools use it
    // when they find the contacts by geometry.
    void Touch(const GameObject& wheel);

    int contact_type() const { return type; }
    const std::string& anchor_name() const { return anchorName; }
    const std::string& anchor_parent_name() const { return anchorParentName; }
    GameObject* front() const { return frontTransform.get(); }
    GameObject* rear() const { return rearTransform.get(); }

private:
    Ref<GameObject> frontTransform;
    Ref<GameObject> rearTransform;
    int type = 0;
    std::string anchorName;
    std::string anchorParentName;
    bool initialized = false;
};

}  // namespace tg

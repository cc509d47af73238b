#pragma once
// The static track belt: belt pieces without physics that are moved every frame so that the belt is
// seen to run around the wheels, follow the road wheels over bumps and turn at the rate of a reference
// wheel. The track parent (type 9) measures its reference wheels and keeps a running phase per side;
// each piece below it (type 0 slide, 1 anchor, 2 dynamic) places itself from its neighbours, its
// anchor wheel and that phase. When the belt breaks it turns back into a loose chain of rigid bodies.
//
// Frame of the track parent: the belt loops lie in its X-Z plane and its Y axis points sideways; a
// piece with a local Y position above 0 belongs to the left belt, and a piece's angle is its rotation
// about the parent's Y axis.
#include <limits>
#include <string>
#include <vector>

#include "platform/math/quat.h"
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class MainBody_Setting_CS;

class Static_Track_CS : public Component {
public:
    static constexpr int kSlide = 0;
    static constexpr int kAnchor = 1;
    static constexpr int kDynamic = 2;
    static constexpr int kParent = 9;

    int Type = kSlide;
    Ref<GameObject> Front_Transform;
    Ref<GameObject> Rear_Transform;
    std::string Anchor_Name;
    std::string Anchor_Parent_Name;
    Ref<GameObject> Anchor_Transform;
    Ref<GameObject> Reference_L;
    Ref<GameObject> Reference_R;
    std::string Reference_Name_L;
    std::string Reference_Name_R;
    std::string Reference_Parent_Name_L;
    std::string Reference_Parent_Name_R;
    float Length = 0;
    float Radius_Offset = 0;
    float Mass = 30;
    float Reference_Radius_L = 0;
    float Reference_Radius_R = 0;
    float Delta_Ang_L = 0;
    float Delta_Ang_R = 0;

    void on_enable() override;
    void on_disable() override;
    void on_update() override;
    void on_late_update() override;

    // Message handlers
    void Get_MainScript(Ref<MainBody_Setting_CS> script) { mainScript = script; }
    void Start_Breaking();
    Routine Disable_and_Destroy(bool direction);

    // Read access for the wheels, the sound and tests.
    float rate_l() const { return Rate_L; }
    float rate_r() const { return Rate_R; }
    float left_ang_rate() const { return leftAngRate; }
    float right_ang_rate() const { return rightAngRate; }
    int pieces_count() const { return piecesCount; }
    bool is_left() const { return isLeft; }
    Vec3 reference_position() const { return invisiblePos; }
    float reference_angle() const { return invisibleAngY; }
    // The parent's phase advance for one side, as Speed_Control does it (exposed for tests).
    static float Calculate_Rate(float rate, float step);

private:
    void Initial_Settings();
    void Find_Anchor();
    void Parent_Settings();
    void Speed_Control();
    void Anchor_Control();
    void Dynamic_Control();
    void Slide_Control();
    float Neighbour_Angle() const;
    void Add_Components(GameObject& piece);
    void Add_HingeJoint(GameObject& base, GameObject& connected);
    // A piece's work after the frame updates; true when its reference pose changed.
    bool Piece_Control();
    // The parent places its pieces itself, side by side, and passes a side by while nothing moves it.
    void Join_Parent();
    void Place_Pieces();
    void Drive_Pieces(bool drive);

    bool isLeft = false;
    float invertValue = 0;
    float Rate_L = 0;
    float Rate_R = 0;
    Vec3 invisiblePos;
    float invisibleAngY = 0;
    Ref<Static_Track_CS> frontScript;
    Ref<Static_Track_CS> rearScript;
    Ref<Static_Track_CS> parentScript;
    float halfLength = 0;
    Ref<MainBody_Setting_CS> mainScript;
    float initialPosX = 0;
    float anchorInitialPosX = 0;
    float leftPreviousAng = 0;
    float rightPreviousAng = 0;
    float leftAngRate = 0;
    float rightAngRate = 0;
    int piecesCount = 0;
    bool initialized = false;
    // The parent's own bookkeeping of its pieces (not part of the belt's settings).
    std::vector<Ref<Static_Track_CS>> pieces;
    struct SideState {
        float placedRate = -1;  // the phase the side's pieces were last placed at
        bool settled = false;   // the last placing changed no reference pose
    };
    SideState sides[2];
    uint32_t referenceVersion[2] = {0, 0};  // the reference wheels' transform versions when last read
    bool referenceRead[2] = {false, false};
    bool drivesPieces = false;
    float anchorPlacedX = 0;  // anchor piece: its anchor's local X when last placed
    // A piece's rotation as last placed, and the angle it stands for while it does not turn (NaN: none).
    Quat rotation;
    float rotationAngY = std::numeric_limits<float>::quiet_NaN();
};

}  // namespace tg

/*
 * Moves a belt by shifting each piece between its own reference pose and that of its rear
 * neighbour, by a phase from 0 to 1 kept per side. In the frame update the parent turns the
 * reference wheels' rotation into that phase; in the late update anchor and dynamic pieces first
 * renew their reference poses, then each piece is placed from them. The reference pose is kept
 * apart from the transform, so placing one piece doesn't disturb its neighbours. A break gives one
 * side's pieces bodies and hinges, then stops their placement.
 */
#include "game/vehicle/track/Static_Track_CS.h"

#include <cmath>

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/vehicle/track/running_gear_util.h"
#include "game/vehicle/track/track_messages.h"
#include "platform/math/quat.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
// NaN equals nothing, itself included, so a cached angle set to it fails the next comparison and
// forces a new rotation.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// euler(0, y, 270): the turn about Y after the constant quarter turns about Z, without working the
// constant out again for every piece in every frame.
Quat piece_rotation(float y) {
    static const Quat kZ = euler(0, 0, 270);
    // A quaternion holds half the angle: for y = 90, h is 0.785 and the turn is (0, 0.707, 0,
    // 0.707).
    const float h = y * kDegToRad * 0.5f;
    return Quat{0, std::sin(h), 0, std::cos(h)} * kZ;
}
}  // namespace

// Setup runs once, so enabling a piece again doesn't enter it twice in the parent's list. Either
// order of enabling works: a parent that comes first takes each piece over as it joins, and one
// that comes later takes over those already listed.
void Static_Track_CS::on_enable() {
    if (Type == kParent && !drivesPieces) Drive_Pieces(true);
    // Only the track parent has work in the frame update; a belt's hundreds of pieces stay out of it.
    if (Type != kParent) world().set_in_pass(*this, Callback::Update, false);
    if (initialized) return;
    initialized = true;
    switch (Type) {
        case kSlide:
        case kDynamic: Initial_Settings(); break;
        case kAnchor:
            Initial_Settings();
            Find_Anchor();
            break;
        case kParent: Parent_Settings(); break;
        default: break;
    }
    // Type is read again here because Find_Anchor may have turned an anchor piece into a slide
    // piece.
    if (Type == kSlide || Type == kAnchor || Type == kDynamic) Join_Parent();
}

// A belt is hundreds of pieces: the parent places them in its own late update rather than each
// piece being called for itself, and while a side neither turns nor flexes its pieces stay as they
// are. While the parent is disabled its pieces place themselves, as the parent's phases stay put.
void Static_Track_CS::Join_Parent() {
    // A piece that its setup has disabled, for want of a parent or a neighbour, isn't listed.
    Static_Track_CS* parent = parentScript.get();
    if (!parent || !enabled()) return;
    parent->pieces.emplace_back(this);
    if (parent->drivesPieces) world().set_in_pass(*this, Callback::LateUpdate, false);
}

// Hands the late update from the pieces to the parent or back, so that a piece isn't placed twice
// in a frame. Both sides are marked unsettled, because the poses may have changed while the other
// party placed them.
void Static_Track_CS::Drive_Pieces(bool drive) {
    drivesPieces = drive;
    sides[0] = sides[1] = SideState{};
    for (const Ref<Static_Track_CS>& p : pieces)
        if (Static_Track_CS* piece = p.get()) world().set_in_pass(*piece, Callback::LateUpdate, !drive);
}

void Static_Track_CS::on_disable() {
    if (Type == kParent && drivesPieces) Drive_Pieces(false);
}

// Takes the pose at start as the reference pose and links the piece to its neighbours and parent.
// A missing link disables the piece, since its placing needs them.
void Static_Track_CS::Initial_Settings() {
    invisiblePos = object().local_position();
    invisibleAngY = object().local_euler_angles().y;
    isLeft = invisiblePos.y > 0;
    // Neighbour_Angle uses an arctangent, which covers just -90 to 90 degrees. A piece that starts
    // facing the other way, such as one at 180, has half a turn added to every result.
    invertValue = (invisibleAngY > 90 && invisibleAngY < 270) ? 180.0f : 0.0f;
    if (GameObject* front = Front_Transform.get()) frontScript = front->get<Static_Track_CS>();
    if (GameObject* rear = Rear_Transform.get()) rearScript = rear->get<Static_Track_CS>();
    GameObject* parent = object().parent();
    parentScript = parent ? parent->get<Static_Track_CS>() : nullptr;
    if (!parentScript) {
        world().log().error("Static_Track_CS on '" + object().path() + "' needs a Static_Track_CS on its parent.");
        set_enabled(false);
        return;
    }
    halfLength = parentScript->Length * 0.5f;
    if (!frontScript || !rearScript) {
        world().log().error("Static_Track_CS on '" + object().path() + "' needs both neighbour pieces.");
        set_enabled(false);
    }
}

// An anchor already assigned takes precedence over the names. Both starting X values are stored so
// that later just the wheel's travel counts, not its distance from the piece. With no anchor the
// piece becomes a slide piece and keeps its starting reference pose.
void Static_Track_CS::Find_Anchor() {
    GameObject* parent = object().parent();
    GameObject* hull = parent ? parent->parent() : nullptr;
    if (!Anchor_Transform && !Anchor_Name.empty() && !Anchor_Parent_Name.empty() && hull)
        Anchor_Transform = hull->find(Anchor_Parent_Name + "/" + Anchor_Name);
    if (GameObject* anchor = Anchor_Transform.get()) {
        initialPosX = object().local_position().x;
        anchorInitialPosX = anchor->local_position().x;
    } else {
        Type = kSlide;
    }
}

void Static_Track_CS::Parent_Settings() {
    GameObject* hull = object().parent();
    auto find_reference = [&](Ref<GameObject>& ref, const std::string& name, const std::string& parent_name) {
        if (!ref && !name.empty() && !parent_name.empty() && hull) ref = hull->find(parent_name + "/" + name);
    };
    find_reference(Reference_L, Reference_Name_L, Reference_Parent_Name_L);
    find_reference(Reference_R, Reference_Name_R, Reference_Parent_Name_R);
    if (Reference_L && Reference_R) {
        Reference_Radius_L = running_gear::mesh_radius(*Reference_L) + Radius_Offset;
        // The degrees the wheel turns while the belt advances one piece. With a radius of 0.3183
        // the circumference is 2.0; at Length 0.1 that is 20 pieces a turn, so 18 degrees each.
        leftAngRate = 360 / (Reference_Radius_L * 6.2831855f / Length);
        Reference_Radius_R = running_gear::mesh_radius(*Reference_R) + Radius_Offset;
        rightAngRate = 360 / (Reference_Radius_R * 6.28f / Length);
        // A Length of 0 gives a rate of 0 and a radius of 0 an infinite one. The belt stays
        // enabled but its phase stands still, as Speed_Control drops a step that isn't finite and
        // an infinite rate makes the step 0.
        if (!std::isfinite(leftAngRate) || !std::isfinite(rightAngRate) || leftAngRate == 0 || rightAngRate == 0)
            world().log().warning("Static_Track_CS on '" + object().path() +
                                  "': the reference wheels' radius or the piece Length gives no usable rate.");
    } else {
        world().log().error("'Reference Wheels' for Static_Track cannot be found. " + object().root().name());
        set_enabled(false);
    }
    if (hull) world().broadcast(*hull, msg::Get_Static_Track, this);
    // Takes off the parent itself and halves the rest, assuming both belts have the same number:
    // 181 components give 90 pieces a side. Start_Breaking walks the loop by this count.
    piecesCount = int(object().get_all_in_children<Static_Track_CS>(true).size() - 1) / 2;
    // on_enable took over the pieces before this setup ran; without usable references they go back
    // to placing themselves.
    if (!enabled()) Drive_Pieces(false);
}

// Wraps once, which is enough while the step is smaller than 1 either way: 0.9 + 0.3 gives 0.2,
// and 0.1 - 0.3 gives 0.8. A result of exactly 1 is kept.
float Static_Track_CS::Calculate_Rate(float rate, float step) {
    rate += step;
    if (rate > 1)
        rate -= 1;
    else if (rate < 0)
        rate += 1;
    return rate;
}

void Static_Track_CS::on_update() {
    if (Type != kParent) return;
    const MainBody_Setting_CS* main = mainScript.get();
    if (!main || !main->Visible_Flag) return;
    Speed_Control();
}

void Static_Track_CS::Speed_Control() {
    // A wheel whose transform is as it was last frame has not turned: its delta is 0 and the phase stands.
    auto side = [this](int index, GameObject* wheel, float& previous, float angRate, float& delta, float& rate) {
        if (!wheel) return;
        if (referenceRead[index] && wheel->transform_version() == referenceVersion[index]) {
            delta = 0;
            return;
        }
        referenceRead[index] = true;
        referenceVersion[index] = wheel->transform_version();
        const float a = wheel->local_euler_angles().y;
        // Previous minus current: a falling wheel angle raises the phase and moves the pieces
        // towards their rear neighbours.
        const float d = running_gear::wrap_delta(previous - a);
        delta = d;
        // Whole pieces are dropped, as a belt of like pieces looks the same after each one: a turn
        // of 27 degrees at 18 per piece is 1.5 and leaves 0.5. The sign stays, so reversing lowers
        // the phase.
        const float f = std::fmod(d / angRate, 1.0f);
        // One step that isn't finite would otherwise stay in the phase for good.
        if (std::isfinite(f)) rate = Calculate_Rate(rate, f);
        previous = a;
    };
    side(0, Reference_L.get(), leftPreviousAng, leftAngRate, Delta_Ang_L, Rate_L);
    side(1, Reference_R.get(), rightPreviousAng, rightAngRate, Delta_Ang_R, Rate_R);
}

// Runs after the frame update, so the phase is this frame's. The parent leaves the visibility test
// to Place_Pieces, which reads it through a piece.
void Static_Track_CS::on_late_update() {
    if (Type == kParent) {
        Place_Pieces();
        return;
    }
    const MainBody_Setting_CS* main = mainScript.get();
    if (!main || !main->Visible_Flag) return;
    Piece_Control();
}

// The reference pose must be renewed before Slide_Control, which interpolates from it. A slide
// piece leaves its reference pose alone and so reports no change.
bool Static_Track_CS::Piece_Control() {
    const Vec3 pos = invisiblePos;
    const float ang = invisibleAngY;
    switch (Type) {
        case kSlide: Slide_Control(); break;
        case kAnchor:
            Anchor_Control();
            Slide_Control();
            break;
        case kDynamic:
            Dynamic_Control();
            Slide_Control();
            break;
        default: break;
    }
    return !(pos == invisiblePos) || ang != invisibleAngY;
}

// Every piece of a side that needs it, as each would place itself. A side is passed by when its phase
// is where its pieces were placed, no anchor wheel moved, and the last placing changed no reference
// pose: placing it again would give every piece the pose it has.
void Static_Track_CS::Place_Pieces() {
    bool need[2] = {false, false};
    for (int side = 0; side < 2; ++side) {
        const float rate = side == 0 ? Rate_L : Rate_R;
        // A new SideState has settled false and a phase of -1, which no real phase takes, so the
        // first call places both sides.
        need[side] = !sides[side].settled || rate != sides[side].placedRate;
    }
    bool visible_checked = false, visible = false;
    auto hull_visible = [&](const Static_Track_CS& piece) {
        if (!visible_checked) {
            const MainBody_Setting_CS* main = piece.mainScript.get();
            visible = main && main->Visible_Flag;
            visible_checked = true;
        }
        return visible;
    };
    // Anchors are searched just when a side might be passed by; one moved wheel is enough to place
    // its whole side.
    if (!need[0] || !need[1])
        for (const Ref<Static_Track_CS>& p : pieces) {
            const Static_Track_CS* piece = p.get();
            if (!piece || piece->Type != kAnchor) continue;
            const int side = piece->isLeft ? 0 : 1;
            if (need[side]) continue;
            if (const GameObject* anchor = piece->Anchor_Transform.get())
                if (anchor->local_position().x != piece->anchorPlacedX) need[side] = true;
        }
    if (!need[0] && !need[1]) return;
    bool changed[2] = {false, false};
    bool placed[2] = {false, false};
    for (const Ref<Static_Track_CS>& p : pieces) {
        Static_Track_CS* piece = p.get();
        // Disabled pieces are left alone, which is what frees a broken side to the physics, as are
        // pieces whose parent script is another one.
        if (!piece || !piece->is_active_and_enabled() || piece->parentScript.get() != this) continue;
        const int side = piece->isLeft ? 0 : 1;
        if (!need[side]) continue;
        // The hull's visibility, as every piece would read it from its own reference.
        if (!hull_visible(*piece)) return;
        if (piece->Type == kAnchor)
            if (const GameObject* anchor = piece->Anchor_Transform.get())
                piece->anchorPlacedX = anchor->local_position().x;
        // Pieces are handled in the order they joined, so one may read a neighbour that hasn't
        // been renewed yet in this pass. A change can therefore take several frames to travel
        // along the belt, and the side settles only after a pass that changes nothing.
        changed[side] |= piece->Piece_Control();
        placed[side] = true;
    }
    for (int side = 0; side < 2; ++side)
        if (placed[side]) {
            sides[side].settled = !changed[side];
            sides[side].placedRate = side == 0 ? Rate_L : Rate_R;
        }
}

// The angle of the line from the rear neighbour's front end to the front neighbour's rear end.
float Static_Track_CS::Neighbour_Angle() const {
    const Static_Track_CS* rear = rearScript.get();
    const Static_Track_CS* front = frontScript.get();
    if (!rear || !front) return invisibleAngY;
    const float h = halfLength;
    // Angle 0 points along +Z, so a piece's front end lies at its position plus halfLength times
    // (sin, cos) in X and Z, and its rear end at the same distance the other way.
    const float ra = rear->invisibleAngY * kDegToRad;
    const float fa = front->invisibleAngY * kDegToRad;
    const float rx = rear->invisiblePos.x + h * std::sin(ra), rz = rear->invisiblePos.z + h * std::cos(ra);
    const float fx = front->invisiblePos.x - h * std::sin(fa), fz = front->invisiblePos.z - h * std::cos(fa);
    // From (0, 0) to (0.1, 0.1) the angle is 45. From (0, 0) to (-0.1, -0.1) the quotient is the
    // same, and invertValue makes it 225. A vertical quotient, with equal Z, gives 90 or -90
    // before that turn.
    const float ang = std::atan((fx - rx) / (fz - rz)) * kRadToDeg + invertValue;
    // Two ends that coincide give no direction: the piece keeps the angle it had.
    return std::isnan(ang) ? invisibleAngY : ang;
}

void Static_Track_CS::Anchor_Control() {
    if (const GameObject* anchor = Anchor_Transform.get())
        invisiblePos.x = initialPosX + (anchor->local_position().x - anchorInitialPosX);
    invisibleAngY = Neighbour_Angle();
}

void Static_Track_CS::Dynamic_Control() {
    const Static_Track_CS* rear = rearScript.get();
    const Static_Track_CS* front = frontScript.get();
    if (!rear || !front) return;
    const float h = halfLength;
    const float ra = rear->invisibleAngY * kDegToRad;
    const float fa = front->invisibleAngY * kDegToRad;
    const float rx = rear->invisiblePos.x + h * std::sin(ra), rz = rear->invisiblePos.z + h * std::cos(ra);
    const float fx = front->invisiblePos.x - h * std::sin(fa), fz = front->invisiblePos.z - h * std::cos(fa);
    // The piece bridges the gap between the two facing ends. With Length 0.1, both neighbours at
    // angle 0 and Z of 0 and 0.2, the ends are at 0.05 and 0.15 and the piece goes to 0.1.
    invisiblePos.x = (rx + fx) / 2;
    invisiblePos.z = (rz + fz) / 2;
    invisiblePos.y = (rear->invisiblePos.y + front->invisiblePos.y) / 2;
    invisibleAngY = Neighbour_Angle();
}

// At phase 0 the piece is at its own reference pose, at 1 at its rear neighbour's. The wrap from 1
// to 0 thus shows no jump where the pieces are alike, since each place is taken by the next piece.
void Static_Track_CS::Slide_Control() {
    const Static_Track_CS* rear = rearScript.get();
    const Static_Track_CS* parent = parentScript.get();
    if (!rear || !parent) return;
    const float t = std::fmin(std::fmax(isLeft ? parent->Rate_L : parent->Rate_R, 0.0f), 1.0f);
    GameObject& o = object();
    const float c = running_gear::wrap_delta(rear->invisibleAngY - invisibleAngY);
    // On the straight runs a piece and its rear neighbour lie at one angle: its rotation stands.
    if (c != 0 || !(invisibleAngY == rotationAngY)) {
        // With no angle between the two, the rotation doesn't depend on the phase and can be kept
        // under its angle. On a bend it changes with the phase, so the cache is marked void. At 10
        // degrees, with the rear at 30 and a phase of 0.25, the piece turns to 15.
        rotationAngY = c == 0 ? invisibleAngY : kNaN;
        rotation = piece_rotation(invisibleAngY + t * c);
    }
    // Reads the neighbour's reference position, not its shifted transform, so offsets don't add up
    // along the belt.
    o.set_local_position_and_rotation(invisiblePos + (rear->invisiblePos - invisiblePos) * t, rotation);
}

// Breaks the belt at this piece. Bodies are added to the whole loop before any hinge, because a
// hinge needs the body of the piece it connects to. A disabled piece ignores the message, so a
// side already broken isn't broken again.
void Static_Track_CS::Start_Breaking() {
    if (!enabled()) return;
    Static_Track_CS* parent = parentScript.get();
    if (parent) {
        parent->Rate_L = 0;
        parent->Rate_R = 0;
    }
    const int count = parent ? parent->piecesCount : 0;
    Add_Components(object());
    GameObject* piece = &object();
    for (int i = 1; i < count; ++i) {
        const Static_Track_CS* s = piece->get<Static_Track_CS>();
        piece = s ? s->Front_Transform.get() : nullptr;
        if (!piece) break;
        Add_Components(*piece);
    }
    // The chain runs from the piece in front of this one round the loop to this one, open between
    // this piece and its front neighbour.
    GameObject* base = &object();
    auto front_of = [](GameObject* p) -> GameObject* {
        const Static_Track_CS* s = p ? p->get<Static_Track_CS>() : nullptr;
        return s ? s->Front_Transform.get() : nullptr;
    };
    base = front_of(base);
    // Makes one hinge fewer than there are pieces. For a loop A, B, C, D broken at A, the hinges
    // are B to C, C to D and D to A, and A to B stays open.
    for (int k = 1; k < count && base; ++k) {
        GameObject* connected = front_of(base);
        if (!connected) break;
        Add_HingeJoint(*base, *connected);
        base = connected;
    }
    // Sent last, once the chain is joined, since it ends the placing of this side's pieces. The
    // other belt gets the message too and ignores it by its side.
    if (GameObject* p = object().parent()) world().broadcast(*p, msg::Disable_and_Destroy, isLeft);
}

// A body already present keeps its own mass; Mass applies to a new one.
void Static_Track_CS::Add_Components(GameObject& piece) {
    if (!piece.get<RigidBody>()) piece.add<RigidBody>().mass = Mass;
    if (auto* box = piece.get<BoxCollider>()) box->set_enabled(true);
}

void Static_Track_CS::Add_HingeJoint(GameObject& base, GameObject& connected) {
    auto& joint = base.add<HingeJoint>();
    joint.connected_body = connected.get<RigidBody>();
    const auto* box = base.get<BoxCollider>();
    // The hinge sits at the front edge of the box, or at the piece's origin if it has no box.
    // Local X is the sideways axis, because piece_rotation's quarter turns lay it along the
    // parent's Y, so the chain bends in the plane of its loop.
    joint.anchor = Vec3{0, 0, box ? box->size.z * 0.5f : 0.0f};
    joint.axis = Vec3{1, 0, 0};
}

// Placement stops at once so it doesn't work against the physics. The piece stays under its parent
// for a second, then leaves it and is set to be destroyed later.
Routine Static_Track_CS::Disable_and_Destroy(bool direction) {
    if (Type == kParent || direction != isLeft) co_return;
    set_enabled(false);
    co_await wait_seconds(1);
    object().detach_to_root(true);
    world().destroy(object(), 20);
}

TG_COMPONENT(Static_Track_CS, "Static_Track_CS") {
    using S = Static_Track_CS;
    t.field("Type", &S::Type);
    t.field("Front_Transform", &S::Front_Transform);
    t.field("Rear_Transform", &S::Rear_Transform);
    t.field("Anchor_Name", &S::Anchor_Name);
    t.field("Anchor_Parent_Name", &S::Anchor_Parent_Name);
    t.field("Anchor_Transform", &S::Anchor_Transform);
    t.field("Reference_L", &S::Reference_L);
    t.field("Reference_R", &S::Reference_R);
    t.field("Reference_Name_L", &S::Reference_Name_L);
    t.field("Reference_Name_R", &S::Reference_Name_R);
    t.field("Reference_Parent_Name_L", &S::Reference_Parent_Name_L);
    t.field("Reference_Parent_Name_R", &S::Reference_Parent_Name_R);
    t.field("Length", &S::Length);
    t.field("Radius_Offset", &S::Radius_Offset);
    t.field("Mass", &S::Mass);
    t.field("Reference_Radius_L", &S::Reference_Radius_L);
    t.field("Reference_Radius_R", &S::Reference_Radius_R);
    t.field("Delta_Ang_L", &S::Delta_Ang_L);
    t.field("Delta_Ang_R", &S::Delta_Ang_R);
    // The phases and angular rates are registered through their read accessors, unlike the
    // settings above, which are bound to the members themselves.
    t.state("Rate_L", &S::rate_l);
    t.state("Rate_R", &S::rate_r);
    t.private_state("leftAngRate", &S::left_ang_rate);
    t.private_state("rightAngRate", &S::right_ang_rate);
    // Until this message has delivered the main script, the phase doesn't advance and no piece is
    // placed.
    t.handler<&S::Get_MainScript>(msg::Get_MainScript);
    t.handler<&S::Start_Breaking>(msg::Start_Breaking);
    t.handler<&S::Disable_and_Destroy>(msg::Disable_and_Destroy);
}

}  // namespace tg

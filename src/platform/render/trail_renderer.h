#pragma once
// A ribbon left behind a moving object. A point is recorded whenever the object has moved at least
// min_vertex_distance since the last one; each point lives `time` seconds of game time. The ribbon
// faces the camera and narrows (or widens) from start_width at the object to end_width at the tail.
#include <deque>

#include "platform/math/color.h"
#include "platform/math/vec.h"
#include "platform/render/drawable.h"

namespace tg {

class TrailRenderer : public Drawable {
public:
    float time = 5;
    float start_width = 1;
    float end_width = 1;
    float min_vertex_distance = 0.1f;
    bool emitting = true;
    Color start_color = Color::white();
    Color end_color = Color::white();

    struct Point {
        Vec3 position;
        double time;  // game time when recorded
    };
    // Oldest first.
    const std::deque<Point>& points() const { return points_; }
    int position_count() const { return int(points_.size()); }
    void clear() { points_.clear(); }
    Bounds bounds() const override;

    void on_late_update() override;

private:
    std::deque<Point> points_;
};

}  // namespace tg

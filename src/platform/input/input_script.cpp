/*
 * Turns script text into a list of timed events and plays them back as input, one sample per
 * frame. parse() splits each line into words, reads its time or frame number and passes the rest
 * to parse_command, which appends the events; trouble at any depth is thrown as ParseError and
 * becomes parse()'s error string. ScriptInputSource walks the events with one cursor for times and
 * one for frames, and applies what falls due to its own state_, which it copies to the caller. The
 * cursors only move forward, so sample() needs a clock that does not run backwards.
 */
#include "platform/input/input_script.h"
#include "platform/world/text_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace tg {
namespace {

// Carries only the message; parse() catches it and puts the file and line in front, so the helpers
// need not know where they are.
struct ParseError {
    std::string text;
};

// Splits a line into words; double quotes group words with spaces, and '#' outside quotes starts a
// comment.
std::vector<std::string> tokenize(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // The closing quote ends the word even when no blank follows, so "a"b gives two words,
            // and "" gives an empty word. Without a closing quote the whole line is rejected.
            const size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) throw ParseError{"unterminated quoted name"};
            out.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // A quote inside an unquoted word is an ordinary character, while '#' ends the word at
            // once: t=1#x reads as t=1 followed by a comment.
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
                ++end;
            out.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

double parse_double(std::string_view s, const char* what) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses trailing text such as "1.5s", and the isfinite check refuses "inf" and
    // "nan", which from_chars accepts as numbers.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        throw ParseError{std::string("expected a number for ") + what + ", got '" + std::string(s) + "'"};
    return v;
}

float parse_float(std::string_view s, const char* what) { return float(parse_double(s, what)); }

uint64_t parse_frame(std::string_view s) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars takes no minus sign for an unsigned type and reports numbers too large for 64
    // bits, so both end in this error.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        throw ParseError{"expected a frame number of 0 or more, got '" + std::string(s) + "'"};
    return v;
}

// Joins the words [from, to) with single spaces, so names with spaces work without quotes: in "t=0
// key tap page up" the words 3 and 4 give "page up".
std::string join(const std::vector<std::string>& t, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (!out.empty()) out += ' ';
        out += t[i];
    }
    return out;
}

// Reads "down", "up" or "tap" at t[i]; a tap is a press released on the next frame.
enum class Edge { Down, Up, Tap };
Edge parse_edge(const std::vector<std::string>& t, size_t i, const char* command) {
    // The bounds check lives here so that callers can ask for the edge before they check the rest
    // of the line's length.
    if (i >= t.size()) throw ParseError{std::string("'") + command + "' needs 'down', 'up' or 'tap'"};
    if (t[i] == "down") return Edge::Down;
    if (t[i] == "up") return Edge::Up;
    if (t[i] == "tap") return Edge::Tap;
    throw ParseError{std::string("'") + command + "' needs 'down', 'up' or 'tap', got '" + t[i] + "'"};
}

// `count` includes the time word at t[0], so "mouse move <x> <y>" needs 5.
void need_args(const std::vector<std::string>& t, size_t count, const char* usage) {
    if (t.size() != count) throw ParseError{std::string("expected '") + usage + "'"};
}

// Adds the events of one line (after its time) to `out`.
void parse_command(const std::vector<std::string>& t, ScriptEvent base, std::vector<ScriptEvent>& out) {
    using Op = ScriptEvent::Op;
    // parse() has already made sure that there are at least two words.
    const std::string& cmd = t[1];
    auto push_edge = [&](Edge edge, Op down, Op up) {
        // `base` is captured by reference, so the branches below must fill in its control or name
        // before they call this. A tap passes both tests and adds a press and a release with the
        // same due time; sample() is what spreads them over two frames.
        if (edge != Edge::Up) {
            ScriptEvent e = base;
            e.op = down;
            out.push_back(e);
        }
        if (edge != Edge::Down) {
            ScriptEvent e = base;
            e.op = up;
            out.push_back(e);
        }
    };
    if (cmd == "key") {
        const Edge edge = parse_edge(t, 2, "key");
        if (t.size() < 4) throw ParseError{"expected 'key down|up|tap <key name>'"};
        const std::string name = join(t, 3, t.size());
        auto k = key_from_name(name);
        if (!k) throw ParseError{"unknown key name '" + name + "'"};
        base.control = Control{Control::Kind::Key, uint16_t(*k)};
        push_edge(edge, Op::ControlDown, Op::ControlUp);
    } else if (cmd == "mouse") {
        if (t.size() < 3) throw ParseError{"expected 'mouse down|up|tap|move|delta|wheel ...'"};
        const std::string& what = t[2];
        if (what == "move" || what == "delta") {
            need_args(t, 5, what == "move" ? "mouse move <x> <y>" : "mouse delta <dx> <dy>");
            base.op = what == "move" ? Op::MouseMove : Op::MouseDelta;
            base.value = {parse_float(t[3], "x"), parse_float(t[4], "y")};
            out.push_back(base);
        } else if (what == "wheel") {
            need_args(t, 4, "mouse wheel <notches>");
            base.op = Op::Wheel;
            // The notches go into y, the vertical component of the scroll vector; x stays 0.
            base.value = {0, parse_float(t[3], "the wheel notches")};
            out.push_back(base);
        } else {
            // Any word other than move, delta and wheel must be an edge, so a misspelt one is
            // reported by parse_edge.
            const Edge edge = parse_edge(t, 2, "mouse");
            need_args(t, 4, "mouse down|up|tap <button 0-6>");
            unsigned b = 0;
            auto [end, ec] = std::from_chars(t[3].data(), t[3].data() + t[3].size(), b);
            // The range check also protects playback, where the number becomes an index into the
            // mouse button bitset. A negative number already fails in from_chars.
            if (ec != std::errc() || end != t[3].data() + t[3].size() || b >= unsigned(kMouseButtonCount))
                throw ParseError{"mouse button must be 0 to " + std::to_string(kMouseButtonCount - 1) + ", got '" +
                                 t[3] + "'"};
            base.control = Control{Control::Kind::Mouse, uint16_t(b)};
            push_edge(edge, Op::ControlDown, Op::ControlUp);
        }
    } else if (cmd == "gamepad") {
        if (t.size() >= 3 && t[2] == "axis") {
            if (t.size() < 5) throw ParseError{"expected 'gamepad axis <axis name> <value>'"};
            // The last word is the value and everything between "axis" and it is the name:
            // "gamepad axis left x 0.5" gives "left x" and 0.5.
            const std::string name = join(t, 3, t.size() - 1);
            auto a = gamepad_axis_from_name(name);
            if (!a) throw ParseError{"unknown gamepad axis '" + name + "'"};
            base.op = Op::GamepadAxis;
            base.gamepad_axis = *a;
            const float v = parse_float(t.back(), "the axis value");
            // Triggers rest at 0 and move one way, so they take 0 to 1, while the sticks take -1
            // to 1.
            const bool trigger = *a == GamepadAxis::LeftTrigger || *a == GamepadAxis::RightTrigger;
            if (v < (trigger ? 0.0f : -1.0f) || v > 1.0f)
                throw ParseError{"gamepad axis '" + name + "' takes a value from " + (trigger ? "0" : "-1") +
                                 " to 1, got '" + t.back() + "'"};
            base.value = {v, 0};
            out.push_back(base);
        } else {
            const Edge edge = parse_edge(t, 2, "gamepad");
            if (t.size() < 4) throw ParseError{"expected 'gamepad down|up|tap <button name>'"};
            std::string name = join(t, 3, t.size());
            auto b = gamepad_button_from_name(name);
            // The table's names start with "gamepad ", which would be said twice in a script.
            // Trying again with the prefix lets "gamepad tap a" find "gamepad a", and the full
            // name still works.
            if (!b) b = gamepad_button_from_name("gamepad " + name);
            if (!b) throw ParseError{"unknown gamepad button '" + name + "'"};
            base.control = Control{Control::Kind::Gamepad, uint16_t(*b)};
            push_edge(edge, Op::ControlDown, Op::ControlUp);
        }
    } else if (cmd == "axis") {
        if (t.size() < 4) throw ParseError{"expected 'axis <axis name> <value>' or 'axis <axis name> off'"};
        // Named axes and buttons are not looked up here, so a name that no binding uses still
        // parses. Unlike a gamepad axis, the value has no range limit.
        base.name = join(t, 2, t.size() - 1);
        if (t.back() == "off") {
            base.op = Op::AxisClear;
        } else {
            base.op = Op::AxisSet;
            base.value = {parse_float(t.back(), "the axis value"), 0};
        }
        out.push_back(base);
    } else if (cmd == "button") {
        const Edge edge = parse_edge(t, 2, "button");
        if (t.size() < 4) throw ParseError{"expected 'button down|up|tap <button name>'"};
        base.name = join(t, 3, t.size());
        push_edge(edge, Op::ButtonDown, Op::ButtonUp);
    } else if (cmd == "send" || cmd == "broadcast" || cmd == "set" || cmd == "call") {
        // Checked against the scene's objects and component types by whoever runs them.
        base.op = Op::Command;
        // Drops the time word and keeps the command itself as words[0].
        base.words.assign(t.begin() + 1, t.end());
        out.push_back(base);
    } else if (cmd == "end") {
        need_args(t, 2, "end");
        base.op = Op::End;
        out.push_back(base);
    } else {
        throw ParseError{"unknown command '" + cmd +
                         "' (key, mouse, gamepad, axis, button, send, broadcast, set, call or end)"};
    }
}

}  // namespace

std::optional<InputScript> InputScript::parse(std::string_view text, std::string_view file, std::string& error) {
    InputScript script;
    int line_no = 0;
    // Times and frame numbers are each compared only with the previous one of their own kind, so
    // t= and frame= lines may be mixed freely. Each kind must be in order because sample() stops
    // at the first event that is not yet due. Equal values are allowed.
    double last_time = 0;
    uint64_t last_frame = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        // For the last line this moves pos past text.size(), which ends the loop even when the
        // `continue` for an empty line skips the break at the bottom.
        pos = end + 1;
        ++line_no;
        try {
            const auto t = tokenize(line);
            if (t.empty()) continue;
            ScriptEvent base;
            base.line = line_no;
            const std::string& when = t[0];
            if (when.rfind("t=", 0) == 0) {
                base.time = parse_double(std::string_view(when).substr(2), "the time");
                if (base.time < 0) throw ParseError{"the time must not be negative"};
                if (base.time < last_time)
                    throw ParseError{"times must not go backwards (t=" + when.substr(2) + " after an earlier t)"};
                last_time = base.time;
            } else if (when.rfind("frame=", 0) == 0) {
                base.by_frame = true;
                base.frame = parse_frame(std::string_view(when).substr(6));
                if (base.frame < last_frame)
                    throw ParseError{"frames must not go backwards (frame=" + when.substr(6) +
                                     " after frame=" + std::to_string(last_frame) + ")"};
                last_frame = base.frame;
            } else {
                throw ParseError{"a line must start with 't=<seconds>' or 'frame=<number>', not '" + when + "'"};
            }
            if (t.size() < 2) throw ParseError{"nothing to do after '" + when + "'"};
            // Events go straight into the script, but a later error returns nullopt and drops
            // them, so a caller gets the whole script or none of it.
            parse_command(t, base, script.events_);
        } catch (const ParseError& e) {
            error = std::string(file) + ":" + std::to_string(line_no) + ": " + e.text;
            return std::nullopt;
        }
        if (end == text.size()) break;
    }
    return script;
}

std::optional<InputScript> InputScript::load(const std::string& path, std::string& error) {
    std::error_code ec;
    // The error_code overloads report failure by returning false instead of throwing. A directory
    // is told apart from a missing path in the message.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + (std::filesystem::exists(path, ec) ? ": is not a file" : ": cannot be opened");
        return std::nullopt;
    }
    const auto text = read_text_file(path);
    if (!text) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    return parse(*text, path, error);
}

ScriptInputSource::ScriptInputSource(InputScript script) : events_(script.events()) {
    // The lists hold indices rather than events because an index is also the position in file
    // order. Events at t=0, frame=3 and t=1 give by_time_ {0, 2} and by_frame_ {1}, and sorting
    // indices from both lists restores the order of the file.
    for (uint32_t i = 0; i < events_.size(); ++i) (events_[i].by_frame ? by_frame_ : by_time_).push_back(i);
}

// A key going down types its character unless a command modifier is held, as a window's keyboard does.
void ScriptInputSource::type(Key key) {
    auto held = [&](Key a, Key b) { return state_.keys.test(size_t(a)) || state_.keys.test(size_t(b)); };
    if (held(Key::LeftCtrl, Key::RightCtrl) || held(Key::LeftAlt, Key::RightAlt) ||
        held(Key::LeftSuper, Key::RightSuper))
        return;
    // typed_character returns 0 for keys that type nothing, such as the arrows, and these add
    // nothing to the text.
    if (const char c = typed_character(key, held(Key::LeftShift, Key::RightShift))) state_.text += c;
}

bool ScriptInputSource::finished() const {
    // An `end` event finishes the script at once, even with events left over. Otherwise the
    // held-back events count too: a script whose last line is a tap is not finished until its
    // release has been applied.
    return ended_ || (waiting_.empty() && next_time_ == by_time_.size() && next_frame_ == by_frame_.size());
}

void ScriptInputSource::sample(InputState& state, const InputClock& clock) {
    using Op = ScriptEvent::Op;
    // Motion, scroll and text belong to one frame and start empty. Held controls, the pointer
    // position, axis values and overrides stay in state_ until an event changes them.
    state_.mouse_delta = {};
    state_.scroll = {};
    state_.text.clear();

    // Times and frame numbers each only go forward in the file, so the events that fall due are the
    // next ones of either kind: a frame costs what is due in it, not the length of the script.
    due_.clear();
    // The old cursor positions mark where this frame's due events begin. The 1e-6 s of slack
    // covers rounding in a summed clock: ten steps of 0.1 add up to slightly less than 1, yet t=1
    // must fall due on that frame.
    const size_t t0 = next_time_, f0 = next_frame_;
    while (next_time_ < by_time_.size() && events_[by_time_[next_time_]].time <= clock.seconds + 1e-6) ++next_time_;
    while (next_frame_ < by_frame_.size() && events_[by_frame_[next_frame_]].frame <= clock.frame) ++next_frame_;
    // The copy is still needed when nothing is due, because it clears the previous frame's motion,
    // scroll and text in the caller's state.
    if (waiting_.empty() && next_time_ == t0 && next_frame_ == f0) {
        state = state_;
        return;
    }
    // File order across the events held back from earlier frames and the two kinds.
    due_.insert(due_.end(), waiting_.begin(), waiting_.end());
    due_.insert(due_.end(), by_time_.begin() + std::ptrdiff_t(t0), by_time_.begin() + std::ptrdiff_t(next_time_));
    due_.insert(due_.end(), by_frame_.begin() + std::ptrdiff_t(f0), by_frame_.begin() + std::ptrdiff_t(next_frame_));
    // Ascending indices are file order, so a held-back event runs before newer ones that follow it
    // in the file.
    std::sort(due_.begin(), due_.end());
    waiting_.clear();

    // A control changes at most once per frame: an event that would undo this frame's change (a tap's
    // release, say) waits for the next frame, together with every later event for that control, so
    // that each press is seen for at least one frame and events keep their order.
    struct Change {
        std::string id;
        bool down;
    };
    // Both lists start empty each frame. `changed` holds controls whose state really changed, and
    // `blocked` those with an event already put off.
    std::vector<Change> changed;
    std::vector<std::string> blocked;
    auto identity = [](const ScriptEvent& e) -> std::string {
        switch (e.op) {
            case Op::ControlDown:
            case Op::ControlUp:
                // The "c" and "b:" prefixes keep device controls apart from named buttons. Events
                // with an empty id, such as pointer motion, are never held back, even when a key
                // event before them is.
                return "c" + std::to_string(int(e.control.kind)) + ":" + std::to_string(e.control.index);
            case Op::ButtonDown:
            case Op::ButtonUp: return "b:" + e.name;
            default: return {};
        }
    };
    auto is_down = [](Op op) { return op == Op::ControlDown || op == Op::ButtonDown; };

    for (uint32_t index : due_) {
        const ScriptEvent& e = events_[index];
        const std::string id = identity(e);
        if (!id.empty()) {
            if (std::find(blocked.begin(), blocked.end(), id) != blocked.end()) {
                waiting_.push_back(index);
                continue;
            }
            auto c = std::find_if(changed.begin(), changed.end(), [&](const Change& ch) { return ch.id == id; });
            // Two taps of one key due together take four frames: press, release, press, release.
            // On the first, the press is applied, the release conflicts with it and blocks the
            // key, and the remaining two events wait behind it.
            if (c != changed.end() && c->down != is_down(e.op)) {
                blocked.push_back(id);
                waiting_.push_back(index);
                continue;
            }
        }
        bool was = false, now = false;
        switch (e.op) {
            case Op::ControlDown:
            case Op::ControlUp: {
                const bool down = e.op == Op::ControlDown;
                const size_t i = e.control.index;
                switch (e.control.kind) {
                    case Control::Kind::Key:
                        was = state_.keys.test(i);
                        state_.keys.set(i, down);
                        // A second "down" for a key that is already held types nothing, so a
                        // character comes from the change and not from the event.
                        if (down && !was) type(Key(i));
                        break;
                    case Control::Kind::Mouse:
                        was = state_.mouse_buttons.test(i);
                        state_.mouse_buttons.set(i, down);
                        break;
                    case Control::Kind::Gamepad:
                        was = state_.gamepad_buttons.test(i);
                        state_.gamepad_buttons.set(i, down);
                        // Any gamepad event makes the gamepad count as connected, and it stays so
                        // for the rest of the run.
                        state_.gamepad_connected = true;
                        break;
                }
                now = down;
                break;
            }
            case Op::ButtonDown:
            case Op::ButtonUp: {
                auto it = state_.button_overrides.find(e.name);
                was = it != state_.button_overrides.end() && it->second;
                now = e.op == Op::ButtonDown;
                // A release removes the override instead of storing false, so the script no longer
                // decides the button's value. Releasing a button without an override does nothing.
                if (now)
                    state_.button_overrides[e.name] = true;
                else if (it != state_.button_overrides.end())
                    state_.button_overrides.erase(it);
                break;
            }
            case Op::MouseMove:
                // An absolute move also produces motion, and several in one frame add up: from (0,
                // 0) to (10, 0) and then (10, 5) gives a delta of (10, 5). The delta must be taken
                // before the position is overwritten.
                state_.mouse_delta += e.value - state_.mouse_position;
                state_.mouse_position = e.value;
                break;
            case Op::MouseDelta: state_.mouse_delta += e.value; break;
            case Op::Wheel: state_.scroll += e.value; break;
            case Op::GamepadAxis:
                state_.gamepad_axes[size_t(e.gamepad_axis)] = e.value.x;
                state_.gamepad_connected = true;
                break;
            case Op::AxisSet: state_.axis_overrides[e.name] = e.value.x; break;
            case Op::AxisClear: state_.axis_overrides.erase(e.name); break;
            case Op::End: ended_ = true; break;
            // Commands do not touch the devices; this source just steps over them.
            case Op::Command: break;
        }
        // An event that changed nothing is not recorded, so releasing a key that is already up
        // does not delay a press later in the same frame.
        if (!id.empty() && was != now) changed.push_back({id, now});
    }
    state = state_;
}

}  // namespace tg

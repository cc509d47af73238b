/*
 * Produces lists of axis bindings, from built-in defaults or from JSON, and writes them back as
 * JSON. Loading runs from the file text through parse() to parse_entry() for each array element.
 * The field helpers throw an EntryError at the first bad value, and parse() turns it into a
 * message naming the origin and the entry. Loading is all or nothing: one bad entry rejects the
 * whole configuration. The writer and the parser share key and type names, so a change to one has
 * to be made in the other.
 */
#include "platform/input/input_config.h"
#include "platform/world/text_file.h"

#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

namespace tg {
namespace {

using Type = AxisBinding::Type;
using MouseAxisId = AxisBinding::MouseAxisId;

// For built-in names. The result of the lookup is dereferenced unchecked, so each name must be one
// that control_from_name() knows; names from a file go through control_list() instead.
std::vector<Control> controls(std::initializer_list<std::string_view> names) {
    std::vector<Control> out;
    for (auto n : names) out.push_back(*control_from_name(n));
    return out;
}

// Keys step towards full travel in a third of a second and fall back as fast; "snap" makes a reversal
// feel immediate, as drivers expect from a keyboard.
AxisBinding keys_axis(std::string name, std::initializer_list<std::string_view> neg,
                      std::initializer_list<std::string_view> pos) {
    AxisBinding b;
    b.name = std::move(name);
    b.negative = controls(neg);
    b.positive = controls(pos);
    b.gravity = 3;
    // At 60 frames per second a step is 3 / 60 = 0.05, so full travel takes 20 frames.
    b.sensitivity = 3;
    b.snap = true;
    return b;
}

// Buttons act at once: their axis value is 0 or 1 in the frame of the press.
AxisBinding button(std::string name, std::initializer_list<std::string_view> pos) {
    AxisBinding b;
    b.name = std::move(name);
    b.positive = controls(pos);
    // A step is 1000 times the frame length, which covers the whole range from 0 to 1 in any frame
    // of 1 ms or longer.
    b.gravity = 1000;
    b.sensitivity = 1000;
    return b;
}

// Sensitivity stays at the default of AxisBinding. The dead zone is cut off and the rest stretched
// when the axis is read.
AxisBinding pad_axis(std::string name, GamepadAxis axis, float dead) {
    AxisBinding b;
    b.name = std::move(name);
    b.type = Type::GamepadAxis;
    b.gamepad_axis = axis;
    b.dead = dead;
    return b;
}

AxisBinding mouse_axis(std::string name, MouseAxisId axis, float sensitivity) {
    AxisBinding b;
    b.name = std::move(name);
    b.type = Type::MouseAxis;
    b.mouse_axis = axis;
    b.sensitivity = sensitivity;
    // Without this, the dead zone that AxisBinding starts with could swallow slow mouse movement.
    b.dead = 0;
    return b;
}

// These strings have to match the ones parse_entry() compares with.
constexpr std::string_view type_name(Type t) {
    switch (t) {
        case Type::Buttons: return "buttons";
        case Type::MouseAxis: return "mouse axis";
        case Type::GamepadAxis: return "gamepad axis";
    }
    return "buttons";
}

constexpr std::string_view mouse_axis_name(MouseAxisId a) {
    switch (a) {
        case MouseAxisId::X: return "x";
        case MouseAxisId::Y: return "y";
        case MouseAxisId::Wheel: return "wheel";
    }
    return "x";
}

using nlohmann::json;

// Carries just the reason. The helpers that throw it don't know which entry they are in, so
// parse() adds the place.
struct EntryError {
    std::string text;
};

// Counts from 1 for the reader: index 2 named "Jump" gives 'axis entry 3 ("Jump"): '. The name is
// tested step by step because the entry being reported may itself be malformed.
std::string entry_prefix(std::string_view origin, size_t index, const json& entry) {
    std::string p = std::string(origin) + ": axis entry " + std::to_string(index + 1);
    if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
        p += " (\"" + entry["name"].get<std::string>() + "\")";
    return p + ": ";
}

// A missing key takes the fallback, but a key with the wrong type is an error.
float number_field(const json& e, const char* key, float fallback, bool allow_negative) {
    if (!e.contains(key)) return fallback;
    const json& v = e[key];
    if (!v.is_number()) throw EntryError{std::string("\"") + key + "\" must be a number"};
    const float f = v.get<float>();
    // Checked after the conversion, because a number such as 1e39 fits a double but not a float.
    if (!std::isfinite(f) || (!allow_negative && f < 0))
        throw EntryError{std::string("\"") + key + "\" must be a finite number of at least 0"};
    return f;
}

bool bool_field(const json& e, const char* key, bool fallback) {
    if (!e.contains(key)) return fallback;
    // Numbers don't pass for booleans, so 1 in place of true is rejected.
    if (!e[key].is_boolean()) throw EntryError{std::string("\"") + key + "\" must be true or false"};
    return e[key].get<bool>();
}

// Accepts one name or an array of them: "space" means the same as ["space"]. A missing key gives
// an empty list, and the caller decides whether that is allowed.
std::vector<Control> control_list(const json& e, const char* key) {
    std::vector<Control> out;
    if (!e.contains(key)) return out;
    const json& v = e[key];
    auto add = [&](const json& item) {
        if (!item.is_string()) throw EntryError{std::string("\"") + key + "\" must list control names"};
        const auto name = item.get<std::string>();
        auto c = control_from_name(name);
        if (!c) throw EntryError{"unknown control name \"" + name + "\" in \"" + key + "\""};
        out.push_back(*c);
    };
    if (v.is_array())
        for (const auto& item : v) add(item);
    else
        add(v);
    return out;
}

// Checks the key names first, then the name and type, then the fields that belong to that type,
// and last the numbers and flags the types share.
AxisBinding parse_entry(const json& e) {
    if (!e.is_object()) throw EntryError{"must be an object"};
    static const char* const kKnown[] = {"name",        "type",    "positive", "negative", "axis",
                                         "sensitivity", "gravity", "dead",     "snap",     "invert"};
    // Rejecting unknown keys brings a misspelt "sensitivity" to light, which would otherwise leave
    // the default in force without a word. A new key has to be added to the list above.
    for (const auto& [k, v] : e.items()) {
        bool known = false;
        for (const char* name : kKnown) known = known || k == name;
        if (!known) throw EntryError{"unknown key \"" + k + "\""};
    }
    AxisBinding b;
    if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty())
        throw EntryError{"needs a non-empty \"name\""};
    b.name = e["name"].get<std::string>();
    // A "type" that is present but not a string makes value() throw a json exception, which
    // parse() catches separately from EntryError.
    const std::string type = e.value("type", std::string("buttons"));
    if (type == "buttons")
        b.type = Type::Buttons;
    else if (type == "mouse axis")
        b.type = Type::MouseAxis;
    else if (type == "gamepad axis")
        b.type = Type::GamepadAxis;
    else
        throw EntryError{"unknown type \"" + type + "\" (buttons, mouse axis or gamepad axis)"};

    if (b.type == Type::Buttons) {
        b.positive = control_list(e, "positive");
        b.negative = control_list(e, "negative");
        // One side is enough; a button usually has no negative controls.
        if (b.positive.empty() && b.negative.empty()) throw EntryError{"binds no controls"};
        if (e.contains("axis")) throw EntryError{"\"axis\" belongs to mouse and gamepad axes"};
    } else {
        if (e.contains("positive") || e.contains("negative"))
            throw EntryError{"\"positive\" and \"negative\" belong to button bindings"};
        if (!e.contains("axis") || !e["axis"].is_string()) throw EntryError{"needs an \"axis\""};
        const auto axis = e["axis"].get<std::string>();
        if (b.type == Type::MouseAxis) {
            if (axis == "x")
                b.mouse_axis = MouseAxisId::X;
            else if (axis == "y")
                b.mouse_axis = MouseAxisId::Y;
            else if (axis == "wheel")
                b.mouse_axis = MouseAxisId::Wheel;
            else
                throw EntryError{"unknown mouse axis \"" + axis + "\" (x, y or wheel)"};
        } else {
            auto a = gamepad_axis_from_name(axis);
            if (!a) throw EntryError{"unknown gamepad axis \"" + axis + "\""};
            b.gamepad_axis = *a;
        }
    }
    // A field left out keeps the default of AxisBinding, not the values that keys_axis() or
    // button() set for the built-in entries.
    b.sensitivity = number_field(e, "sensitivity", b.sensitivity, false);
    b.gravity = number_field(e, "gravity", b.gravity, false);
    b.dead = number_field(e, "dead", b.dead, false);
    // The gamepad code divides by 1 - dead, which would be zero at 1.
    if (b.dead >= 1) throw EntryError{"\"dead\" must be below 1"};
    b.snap = bool_field(e, "snap", b.snap);
    b.invert = bool_field(e, "invert", b.invert);
    return b;
}

int line_of(std::string_view text, size_t byte) {
    int line = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

}  // namespace

InputConfig InputConfig::defaults() {
    InputConfig c;
    auto& a = c.axes;
    // Keys and stick share a name and are combined when read. The keys come first, so they win
    // when both are pushed equally far in opposite directions.
    a.push_back(keys_axis("Horizontal", {"left", "a"}, {"right", "d"}));
    a.push_back(pad_axis("Horizontal", GamepadAxis::LeftX, 0.19f));
    a.push_back(keys_axis("Vertical", {"down", "s"}, {"up", "w"}));
    a.push_back(pad_axis("Vertical", GamepadAxis::LeftY, 0.19f));
    // The second pair turns cameras and, with the left bumper held, the turret and gun.
    a.push_back(keys_axis("Horizontal2", {"j"}, {"l"}));
    a.push_back(pad_axis("Horizontal2", GamepadAxis::RightX, 0.19f));
    a.push_back(keys_axis("Vertical2", {"k"}, {"i"}));
    a.push_back(pad_axis("Vertical2", GamepadAxis::RightY, 0.19f));
    a.push_back(mouse_axis("Mouse X", MouseAxisId::X, 0.1f));
    a.push_back(mouse_axis("Mouse Y", MouseAxisId::Y, 0.1f));
    a.push_back(mouse_axis("Mouse ScrollWheel", MouseAxisId::Wheel, 0.1f));
    a.push_back(pad_axis("L_Trigger", GamepadAxis::LeftTrigger, 0.05f));
    a.push_back(pad_axis("R_Trigger", GamepadAxis::RightTrigger, 0.05f));
    a.push_back(button("L_Button", {"gamepad left bumper"}));
    a.push_back(button("R_Button", {"gamepad right bumper"}));
    a.push_back(button("Fire1", {"left ctrl", "mouse 0", "gamepad x"}));
    a.push_back(button("Fire2", {"left alt", "mouse 1", "gamepad b"}));
    a.push_back(button("Fire3", {"right shift", "mouse 2", "gamepad y"}));
    a.push_back(button("Jump", {"space", "gamepad a"}));
    return c;
}

std::optional<InputConfig> InputConfig::parse(std::string_view text, std::string_view origin, std::string& error) {
    json doc;
    try {
        // The last two arguments turn on exceptions and let the file contain comments.
        doc = json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const json::parse_error& e) {
        // The library counts bytes from 1 and uses 0 for no position. Subtracting 1 gives the
        // index, and the test keeps an unsigned 0 from wrapping round.
        error = std::string(origin) + ":" + std::to_string(line_of(text, e.byte > 0 ? e.byte - 1 : 0)) +
                ": not valid JSON: " + e.what();
        return std::nullopt;
    } catch (const json::exception& e) {
        // Not only syntax: a number out of double range throws out_of_range.
        error = std::string(origin) + ": not valid JSON: " + e.what();
        return std::nullopt;
    }
    // An empty "axes" array passes and gives a configuration without axes.
    if (!doc.is_object() || !doc.contains("axes") || !doc["axes"].is_array()) {
        error = std::string(origin) + ": expected an object with an \"axes\" array";
        return std::nullopt;
    }
    InputConfig c;
    const json& axes = doc["axes"];
    for (size_t i = 0; i < axes.size(); ++i) {
        try {
            // Entries gather in a local object that is returned once the last one has passed, so
            // the caller does not see half a configuration.
            c.axes.push_back(parse_entry(axes[i]));
        } catch (const EntryError& e) {
            error = entry_prefix(origin, i, axes[i]) + e.text;
            return std::nullopt;
        } catch (const json::exception& e) {
            error = entry_prefix(origin, i, axes[i]) + e.what();
            return std::nullopt;
        }
    }
    return c;
}

std::optional<InputConfig> InputConfig::load(const std::string& path, std::string& error) {
    const auto text = read_text_file(path);
    if (!text) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    // The path serves as the origin, so messages about the content begin with the file's name.
    return parse(*text, path, error);
}

std::string InputConfig::to_json() const {
    // Created as an array explicitly, so that an empty configuration is written as [] and not as
    // null, which parse() would reject.
    json list = json::array();
    for (const auto& b : axes) {
        json e;
        e["name"] = b.name;
        e["type"] = std::string(type_name(b.type));
        auto names = [](const std::vector<Control>& cs) {
            json l = json::array();
            for (auto c : cs) l.push_back(control_name(c));
            return l;
        };
        if (b.type == Type::Buttons) {
            // Empty lists are left out; parse_entry() reads a missing list as empty.
            if (!b.negative.empty()) e["negative"] = names(b.negative);
            if (!b.positive.empty()) e["positive"] = names(b.positive);
        } else if (b.type == Type::MouseAxis) {
            e["axis"] = std::string(mouse_axis_name(b.mouse_axis));
        } else {
            e["axis"] = std::string(gamepad_axis_name(b.gamepad_axis));
        }
        // Written for each type, since the parser accepts these fields on each. The float is
        // widened to a double, so 0.1 appears with a long tail of digits but reads back as the
        // same float.
        e["sensitivity"] = b.sensitivity;
        e["gravity"] = b.gravity;
        e["dead"] = b.dead;
        e["snap"] = b.snap;
        e["invert"] = b.invert;
        list.push_back(std::move(e));
    }
    json doc;
    doc["axes"] = std::move(list);
    // Indents by two spaces. dump() throws if a name is not valid UTF-8.
    return doc.dump(2);
}

}  // namespace tg

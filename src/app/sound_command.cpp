/*
 * Turns each entry of a JSON recipe file into a WAV file. `run_sound_command` sorts out the
 * arguments, parses the document and hands one entry at a time to `read_recipe`, which calls
 * `read_layer` for every layer; both use `read_float` for numeric keys. A reader that fails
 * returns false with a text, and each level above adds where it happened before the text reaches
 * stderr. The finished recipe goes to `synthesize` and the clip is saved under the entry's file
 * name.
 */
#include "app/sound_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/audio/sound_synth.h"

namespace tg {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kUsage = "usage: tankgame sound RECIPES.json [-o DIR]\n";

// An absent key is not an error: `out` keeps the default it came with. Only a key that is present
// with a non-number, `null` included, fails.
bool read_float(const json& j, const char* key, float& out, std::string& error) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) {
        error = std::string("'") + key + "' must be a number";
        return false;
    }
    out = j[key].get<float>();
    return true;
}

// On failure `l` may be partly filled, so the caller must drop it, as `read_recipe` does.
bool read_layer(const json& j, SynthLayer& l, std::string& error) {
    if (!j.is_object()) {
        error = "a layer must be an object";
        return false;
    }
    static const char* kKnown[] = {"kind",          "gain",        "delay", "attack",   "decay",
                                   "lowpass",       "lowpass_end", "poles", "highpass", "frequency",
                                   "frequency_end", "density",     "click", "jitter",   "sustain"};
    // A misspelt key is reported here; otherwise the layer would quietly sound with a default. A
    // new layer setting has to be added to `kKnown` as well as read below.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : kKnown) known = known || it.key() == k;
        if (!known) {
            error = "unknown layer key '" + it.key() + "'";
            return false;
        }
    }
    // A layer that names no kind is noise.
    const std::string kind = j.value("kind", std::string("noise"));
    if (kind == "noise")
        l.kind = SynthLayer::Kind::Noise;
    else if (kind == "tone")
        l.kind = SynthLayer::Kind::Tone;
    else if (kind == "crackle")
        l.kind = SynthLayer::Kind::Crackle;
    else if (kind == "pulse")
        l.kind = SynthLayer::Kind::Pulse;
    else {
        error = "layer kind must be noise, tone, crackle or pulse, not '" + kind + "'";
        return false;
    }
    if (j.contains("poles")) {
        // JSON `2` passes, while `2.0` is stored as a floating-point number and is refused.
        if (!j["poles"].is_number_integer()) {
            error = "'poles' must be an integer";
            return false;
        }
        l.poles = j["poles"].get<int>();
    }
    if (j.contains("sustain")) {
        if (!j["sustain"].is_boolean()) {
            error = "'sustain' must be true or false";
            return false;
        }
        l.sustain = j["sustain"].get<bool>();
    }
    // The chain stops at the first key that fails, so `error` describes that key and later ones
    // are not looked at.
    return read_float(j, "gain", l.gain, error) && read_float(j, "delay", l.delay, error) &&
           read_float(j, "attack", l.attack, error) && read_float(j, "decay", l.decay, error) &&
           read_float(j, "lowpass", l.lowpass, error) && read_float(j, "lowpass_end", l.lowpass_end, error) &&
           read_float(j, "highpass", l.highpass, error) && read_float(j, "frequency", l.frequency, error) &&
           read_float(j, "frequency_end", l.frequency_end, error) && read_float(j, "density", l.density, error) &&
           read_float(j, "click", l.click, error) && read_float(j, "jitter", l.jitter, error);
}

bool read_recipe(const json& j, SynthRecipe& r, std::string& file, std::string& error) {
    // `contains` has to come before each `[]`: on a const object, nlohmann's `operator[]` must not
    // be used with a missing key.
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("file") ||
        !j["file"].is_string()) {
        error = "every sound needs a \"name\" and a \"file\"";
        return false;
    }
    // Stored before the remaining checks because their messages identify the sound by it.
    r.name = j["name"].get<std::string>();
    file = j["file"].get<std::string>();
    const fs::path p(file);
    // Keeps the output directly in the target directory: `shot.wav` passes, while `sub/shot.wav`,
    // `../shot.wav` and `shot.WAV` fail, the extension being compared with its case.
    if (p.is_absolute() || p.has_parent_path() || p.extension() != ".wav") {
        error = "sound '" + r.name + "': \"file\" must be a plain WAV file name beside the recipe file";
        return false;
    }
    if (j.contains("seed")) {
        // The parser stores integer literals without a minus sign as unsigned, so `7` passes and
        // `-1` or `7.0` does not.
        if (!j["seed"].is_number_unsigned()) {
            error = "sound '" + r.name + "': 'seed' must be a non-negative integer";
            return false;
        }
        r.seed = j["seed"].get<uint64_t>();
    }
    if (j.contains("sample_rate")) {
        if (!j["sample_rate"].is_number_integer()) {
            error = "sound '" + r.name + "': 'sample_rate' must be an integer";
            return false;
        }
        r.sample_rate = j["sample_rate"].get<int>();
    }
    // Receives the bare text from the helpers, which do not know the sound's name; it is put in
    // front before the text is passed on.
    std::string why;
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) {
            error = "sound '" + r.name + "': 'loop' must be true or false";
            return false;
        }
        r.loop = j["loop"].get<bool>();
    }
    if (!read_float(j, "seconds", r.seconds, why) || !read_float(j, "peak", r.peak, why) ||
        !read_float(j, "fade_out", r.fade_out, why) || !read_float(j, "crossfade", r.crossfade, why)) {
        error = "sound '" + r.name + "': " + why;
        return false;
    }
    if (!j.contains("layers") || !j["layers"].is_array()) {
        error = "sound '" + r.name + "': \"layers\" must be an array";
        return false;
    }
    for (const json& lj : j["layers"]) {
        // A new layer each time, so a key left out takes the default and not the value of the
        // layer before. The order of the array is kept.
        SynthLayer l;
        if (!read_layer(lj, l, why)) {
            error = "sound '" + r.name + "': " + why;
            return false;
        }
        r.layers.push_back(l);
    }
    return true;
}

}  // namespace

int run_sound_command(const std::vector<std::string>& args) {
    std::string recipes, out_dir;
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing `-o` without a value fails this test and ends in the error branch, as does a
        // second recipe path. With `-o` given twice, the later directory wins.
        if (args[i] == "-o" && i + 1 < args.size())
            out_dir = args[++i];
        else if (recipes.empty() && !args[i].empty() && args[i][0] != '-')
            recipes = args[i];
        else {
            std::fprintf(stderr, "tankgame sound: unexpected argument '%s'\n%s", args[i].c_str(), kUsage);
            return 2;
        }
    }
    if (recipes.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(recipes);
    if (!in) {
        std::fprintf(stderr, "tankgame sound: cannot read '%s'\n", recipes.c_str());
        return 1;
    }
    // The two flags turn exceptions off and allow comments in the recipe file. Broken JSON then
    // comes back as a discarded value, which the next test catches.
    json doc = json::parse(in, nullptr, false, true);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("sounds") || !doc["sounds"].is_array()) {
        std::fprintf(stderr, "tankgame sound: %s: expected {\"sounds\": [...]}\n", recipes.c_str());
        return 1;
    }
    // For `sounds/fx.json` this is `sounds`. For a bare `fx.json` the parent is empty, and joining
    // it with a file name gives just that name, in the current directory.
    const fs::path dir = out_dir.empty() ? fs::path(recipes).parent_path() : fs::path(out_dir);
    int failed = 0;
    for (const json& sj : doc["sounds"]) {
        SynthRecipe r;
        std::string file, error;
        // One bad sound does not stop the run: it is reported and counted, and the rest are still
        // made.
        if (!read_recipe(sj, r, file, error)) {
            std::fprintf(stderr, "tankgame sound: %s: %s\n", recipes.c_str(), error.c_str());
            ++failed;
            continue;
        }
        auto clip = synthesize(r, &error);
        const fs::path target = dir / file;
        // Saving is tried only when there is a clip. Both steps are given the same `error`, so one
        // message serves for either failure.
        if (!clip || !clip->save_wav(target.string(), error)) {
            std::fprintf(stderr, "tankgame sound: %s: %s\n", recipes.c_str(), error.c_str());
            ++failed;
            continue;
        }
        std::printf("wrote %s (%.2f s)\n", target.string().c_str(), double(clip->length()));
    }
    // A single failure makes the status 1, even though the other files were written.
    return failed ? 1 : 0;
}

}  // namespace tg

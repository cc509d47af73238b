#pragma once
// Sound effects made from parameters and a seed: layers of noise bursts, tones and crackle, each with
// its own attack and exponential decay and a low-pass that can sweep, mixed and normalised into one
// 16-bit mono clip. The same recipe and seed give the same samples, so effect sounds are content that
// the project regenerates rather than stores from elsewhere (`tankgame sound`).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace tg {

struct SynthLayer {
    // Pulse: a train of short bursts at `frequency` a second, like an engine's firing strokes, each
    // `click` seconds long and `jitter` uneven in strength; rich in the firing rate's harmonics.
    enum class Kind { Noise, Tone, Crackle, Pulse };
    Kind kind = Kind::Noise;
    float gain = 1;
    float delay = 0;       // seconds before the layer starts
    float attack = 0;      // seconds of linear rise
    float decay = 0.3f;    // seconds for the level to fall to 1/e after the attack
    bool sustain = false;  // the level stays at 1 after the attack (for loops)
    // Low-pass cutoff in hertz at the start and at the end of the clip (an exponential sweep);
    // 0 leaves the layer unfiltered. `poles` one-pole stages steepen it (1 to 4).
    float lowpass = 0;
    float lowpass_end = 0;  // 0: no sweep
    int poles = 2;
    float highpass = 0;  // hertz; 0: none
    // Tones: the frequency at the start and, sweeping exponentially, at the end (0: steady).
    float frequency = 440;
    float frequency_end = 0;
    // Crackle: clicks per second, each a decaying burst of `click` seconds.
    float density = 60;
    float click = 0.004f;
    float jitter = 0.3f;  // pulses: how much each burst's strength varies, 0 to 1
};

struct SynthRecipe {
    std::string name;
    uint64_t seed = 1;
    float seconds = 1;
    int sample_rate = 22050;
    float peak = 0.9f;       // the loudest sample, as a fraction of full scale
    float fade_out = 0.05f;  // seconds of linear fade at the end, so that the clip ends in silence
    // A loop: no fade; tones and pulses keep whole cycles over the clip, and the clip's end is
    // crossfaded into its start over `crossfade` seconds, so that it repeats without a click.
    bool loop = false;
    float crossfade = 0.08f;
    std::vector<SynthLayer> layers;
};

// Null with the reason in `error` for a recipe that cannot be made (no layers, a length that is not
// above 0 and at most 60 s, a sample rate outside 8000 to 96000, a non-finite parameter).
std::shared_ptr<AudioClip> synthesize(const SynthRecipe& recipe, std::string* error = nullptr);

}  // namespace tg

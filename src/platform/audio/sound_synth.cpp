/*
 * Builds a mono clip from a recipe: synthesize() checks the parameters, adds every layer into one
 * buffer of doubles, joins or fades the ends, and scales the result to the wanted peak. Within a
 * layer, each sample goes from generator to low-pass to high-pass to envelope. All layers draw
 * from a single noise generator in turn, so adding, removing or reordering layers can change the
 * noise of those after them.
 */
#include "platform/audio/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace tg {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// xorshift64* : the project's own noise, the same on every platform.
struct Noise {
    uint64_t x;
    // Zero is replaced because shifts and xors would keep a zero state at zero for ever.
    explicit Noise(uint64_t seed) : x(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    double next() {  // uniform in [0, 1)
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        // Keeps the top 53 bits, as many as a double holds exactly, so the quotient cannot round
        // up to 1.
        return double((x * 0x2545F4914F6CDD1Dull) >> 11) / double(1ull << 53);
    }
    double signed_next() { return next() * 2 - 1; }
};

// Moves by equal ratios in equal times: 400 to 100 over 1 s passes 200 at 0.5 s. An end that is
// not positive means no sweep, and past `length` the end value holds, which covers a loop's extra
// tail.
double sweep(double from, double to, double t, double length) {
    if (!(to > 0) || !(from > 0) || length <= 0) return from;
    return from * std::pow(to / from, std::clamp(t / length, 0.0, 1.0));
}

// With delay 0.1 and attack 0.2, t = 0.2 lies halfway up the rise and gives 0.5. A zero attack
// skips the division, since s is never below 0 there; a zero decay leaves only the exact peak
// instant at 1.
double envelope(const SynthLayer& l, double t) {
    const double s = t - l.delay;
    if (s < 0) return 0;
    if (s < l.attack) return s / l.attack;
    if (l.sustain) return 1;
    const double d = s - l.attack;
    return l.decay > 0 ? std::exp(-d / l.decay) : (d == 0 ? 1 : 0);
}

bool finite_layer(const SynthLayer& l) {
    for (float v : {l.gain, l.delay, l.attack, l.decay, l.lowpass, l.lowpass_end, l.highpass, l.frequency,
                    l.frequency_end, l.density, l.click, l.jitter})
        if (!std::isfinite(v)) return false;
    return true;
}

// `frequency` rounded to a whole number of cycles over `length`, so that a loop keeps its phase.
double whole_cycles(double frequency, double length) {
    // 440.3 Hz over 0.5 s is 220.15 cycles, rounded to 220 and so to 440 Hz. At least one cycle is
    // kept, so a very low frequency is raised.
    return length > 0 ? std::max(1.0, std::round(frequency * length)) / length : frequency;
}

void render_layer(const SynthLayer& l, Noise& noise, double rate, double length, bool loop, std::vector<double>& out) {
    const size_t n = out.size();
    const int poles = std::clamp(l.poles, 1, 4);
    double lp[4] = {0, 0, 0, 0};
    double hp_in = 0, hp_out = 0;
    double phase = 0;
    double click_left = 0, click_level = 0;
    const double click_rate = std::max(0.0, double(l.density)) / rate;
    // A looping layer uses this one frequency throughout, so frequency_end has no effect on it.
    const double steady = loop ? whole_cycles(l.frequency, length) : l.frequency;
    double pulse_level = 1;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double env = envelope(l, t);
        double v = 0;
        switch (l.kind) {
            case SynthLayer::Kind::Noise: v = noise.signed_next(); break;
            case SynthLayer::Kind::Tone:
                // The phase is summed step by step rather than computed from t, so a changing
                // frequency bends the wave without jumps.
                phase += kTwoPi * (loop ? steady : sweep(l.frequency, l.frequency_end, t, length)) / rate;
                v = std::sin(phase);
                break;
            case SynthLayer::Kind::Pulse: {
                // phase counts cycles; each new cycle fires a burst of its own strength.
                const double before = phase;
                phase += (loop ? steady : sweep(l.frequency, l.frequency_end, t, length)) / rate;
                // The first sample crosses no whole cycle, so it is named explicitly to give the
                // first burst a strength too. A jitter of 0.3 puts strengths between 0.7 and 1.
                if (std::floor(phase) != std::floor(before) || i == 0)
                    pulse_level = 1 - std::clamp(double(l.jitter), 0.0, 1.0) * noise.next();
                const double since = (phase - std::floor(phase)) / std::max(1e-6, steady);
                const double width = std::max(1e-4, double(l.click));
                v = pulse_level * std::exp(-since / width) * (0.7 + 0.3 * noise.signed_next());
                break;
            }
            case SynthLayer::Kind::Crackle:
                // The chance per sample: 60 clicks a second at 22050 Hz is about 0.0027. A new
                // click replaces one still sounding.
                if (noise.next() < click_rate) {
                    click_left = std::max(1.0, double(l.click) * rate);
                    click_level = 0.3 + 0.7 * noise.next();
                }
                if (click_left > 0) {
                    v = noise.signed_next() * click_level;
                    click_level *= 0.9;
                    click_left -= 1;
                }
                break;
        }
        if (l.lowpass > 0) {
            // The cap keeps the cutoff below half the sample rate, whatever the recipe asks for.
            const double fc = std::min(sweep(l.lowpass, l.lowpass_end, t, length), rate * 0.45);
            const double a = 1 - std::exp(-kTwoPi * fc / rate);
            // Each stage filters the output of the one before, so every added pole steepens the
            // slope.
            for (int p = 0; p < poles; ++p) {
                lp[p] += a * (v - lp[p]);
                v = lp[p];
            }
        }
        if (l.highpass > 0) {
            const double rc = 1 / (kTwoPi * l.highpass);
            const double a = rc / (rc + 1 / rate);
            const double y = a * (hp_out + v - hp_in);
            hp_in = v;
            hp_out = y;
            v = y;
        }
        // The envelope comes after the filters, which therefore already run during a layer's
        // delay.
        out[i] += v * env * l.gain;
    }
}

}  // namespace

std::shared_ptr<AudioClip> synthesize(const SynthRecipe& r, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioClip> {
        if (error) *error = "sound '" + r.name + "': " + why;
        return nullptr;
    };
    if (r.layers.empty()) return fail("a sound needs at least one layer");
    if (!std::isfinite(r.seconds) || r.seconds <= 0 || r.seconds > 60)
        return fail("the length must be above 0 and at most 60 seconds");
    if (r.sample_rate < 8000 || r.sample_rate > 96000) return fail("the sample rate must be 8000 to 96000");
    if (!std::isfinite(r.peak) || r.peak <= 0 || r.peak > 1) return fail("the peak must be above 0 and at most 1");
    for (const SynthLayer& l : r.layers)
        if (!finite_layer(l)) return fail("every layer parameter must be a finite number");
    const double rate = r.sample_rate;
    const size_t n = size_t(std::llround(double(r.seconds) * rate));
    if (r.loop && (!std::isfinite(r.crossfade) || r.crossfade < 0 || r.crossfade > r.seconds / 2))
        return fail("a loop's crossfade must be 0 to half its length");
    // A loop renders past its end and folds that tail over its start.
    const size_t tail = r.loop ? size_t(double(r.crossfade) * rate) : 0;
    std::vector<double> mix(n + tail, 0.0);
    Noise noise(r.seed);
    for (const SynthLayer& l : r.layers) render_layer(l, noise, rate, r.seconds, r.loop, mix);
    if (r.loop) {
        for (size_t i = 0; i < tail; ++i) {
            const double w = double(i) / double(tail);
            // The first sample comes wholly from mix[n], which was rendered right after mix[n -
            // 1], so the jump from end to start is continuous. The weight then shifts to the
            // clip's own start. The half-length limit on the crossfade keeps the two ranges apart.
            mix[i] = mix[i] * w + mix[n + i] * (1 - w);
        }
        mix.resize(n);
    } else {
        const size_t fade = std::min(n, size_t(std::max(0.0, double(r.fade_out)) * rate));
        // Runs backwards from the end, where i = 0 makes the last sample exactly zero.
        for (size_t i = 0; i < fade; ++i) mix[n - 1 - i] *= double(i) / double(fade);
    }
    double loudest = 0;
    for (double v : mix) loudest = std::max(loudest, std::fabs(v));
    // Since the loudest sample sets the scale, layer gains matter only relative to one another. A
    // fully silent mix gets 0 instead of a division by zero.
    const double scale = loudest > 0 ? r.peak / loudest : 0;
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i) samples[i] = int16_t(std::lround(std::clamp(mix[i] * scale, -1.0, 1.0) * 32767.0));
    return std::make_shared<AudioClip>(r.name, 1, r.sample_rate, std::move(samples));
}

}  // namespace tg

/*
 * Expands a 64-bit seed into four 32-bit state words, which each raw draw advances by one step.
 * The range and float helpers consume those draws, so an added or reordered call changes the
 * results that follow.
 */
#include "platform/world/random.h"

namespace tg {

namespace {
uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Random::seed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = splitmix64(x), b = splitmix64(x);
    s_[0] = uint32_t(a);
    s_[1] = uint32_t(a >> 32);
    s_[2] = uint32_t(b);
    s_[3] = uint32_t(b >> 32);
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // the all-zero state never leaves zero
}

uint32_t Random::next_u32() {
    const uint32_t result = rotl(s_[1] * 5, 7) * 9;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    // Widened before subtracting, as hi - lo can overflow int.
    const uint64_t span = uint64_t(int64_t(hi) - int64_t(lo));
    // Lemire's multiply-shift with rejection keeps every value equally likely.
    uint64_t m = uint64_t(next_u32()) * span;
    uint32_t low = uint32_t(m);
    if (low < span) {
        // Equals 2^32 mod span: for a span of 6 it is 4, so low halves 0 to 3 are redrawn. It is
        // below span, so the outer test skips this division for most small spans.
        const uint32_t threshold = uint32_t(-uint32_t(span) % uint32_t(span));
        while (low < threshold) {
            m = uint64_t(next_u32()) * span;
            low = uint32_t(m);
        }
    }
    return int(int64_t(lo) + int64_t(m >> 32));
}

// A float holds 24 bits exactly, so the largest draw, 16777215 / 16777215, gives exactly 1.
float Random::value() { return float(next_u32() >> 8) / float((1u << 24) - 1); }

float Random::range(float lo, float hi) { return lo + (hi - lo) * value(); }

uint64_t Random::state_hash() const {
    return (uint64_t(s_[0]) | uint64_t(s_[1]) << 32) ^
           ((uint64_t(s_[2]) | uint64_t(s_[3]) << 32) * 0x9E3779B97F4A7C15ull);
}

}  // namespace tg

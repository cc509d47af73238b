#pragma once
// Opt-in timing of the computer drivers' own work (orders, searches, sight rays, path planning, the
// contact sensors), for benchmarks that set it against the physics step. Off, it costs one branch.
#include <chrono>

namespace tg {

struct AI_Profile {
    static inline bool enabled = false;
    static inline double seconds = 0;

    class Scope {
    public:
        Scope() : on_(enabled), depth_(depth()++) {
            if (on_ && depth_ == 0) t0_ = std::chrono::steady_clock::now();
        }
        ~Scope() {
            if (on_ && depth_ == 0)
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
            --depth();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        // Nested scopes (a sight test inside a search) are counted once, by the outermost.
        static int& depth() {
            thread_local int d = 0;
            return d;
        }
        bool on_;
        int depth_;
        std::chrono::steady_clock::time_point t0_;
    };
};

}  // namespace tg

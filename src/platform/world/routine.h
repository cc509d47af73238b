#pragma once
// Stepped routines as C++20 coroutines. A routine belongs to a component; the world resumes it when
// what it waits for has come (game seconds, the next frame, the next physics step), and destroys it
// with its component.
#include <coroutine>
#include <cstdint>
#include <exception>

namespace tg {

class World;
using RoutineId = uint32_t;  // 0: none

class Routine {
public:
    struct promise_type {
        World* world = nullptr;
        RoutineId id = 0;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();
    // Hands the coroutine frame over to the scheduler.
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }
    explicit operator bool() const { return bool(h_); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

enum class WaitKind : uint8_t { None, Seconds, Frame, PhysicsStep };

struct RoutineWait {
    WaitKind kind;
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits this many seconds of game time (which follows the time scale); resumes after the frame
// updates of the first frame at or past that time. Zero or less waits one frame.
inline RoutineWait wait_seconds(float seconds) { return {WaitKind::Seconds, seconds}; }
// Resumes after the frame updates of the next frame.
inline RoutineWait next_frame() { return {WaitKind::Frame, 0}; }
// Resumes right after the next physics step (after its contact callbacks).
inline RoutineWait next_physics_step() { return {WaitKind::PhysicsStep, 0}; }

}  // namespace tg

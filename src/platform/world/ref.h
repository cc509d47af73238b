#pragma once
// Handles that know when their target is gone. Every object and component owns a slot in its world's
// liveness table; destroying it bumps the slot's generation, so every handle to it reads as empty from
// then on, without the handle holders being told.
#include <cstdint>
#include <type_traits>

namespace tg {

class GameObject;
class Component;

// What objects and components carry so that handles can be made to them.
class Live {
public:
    bool alive() const { return cell_ && *cell_ == gen_; }

protected:
    friend class World;
    template <class T>
    friend class Ref;
    friend class UntypedRef;
    const uint32_t* cell_ = nullptr;
    uint32_t gen_ = 0;
    uint32_t cell_index_ = 0;
};

// A handle without a static type, used by message payloads and the field tables.
class UntypedRef {
public:
    UntypedRef() = default;
    UntypedRef(Live* target, void* as)
        : cell_(target ? target->cell_ : nullptr), gen_(target ? target->gen_ : 0), ptr_(target ? as : nullptr) {}
    void* get() const { return cell_ && *cell_ == gen_ ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    bool same_target(const UntypedRef& o) const { return cell_ == o.cell_ && gen_ == o.gen_; }

private:
    const uint32_t* cell_ = nullptr;
    uint32_t gen_ = 0;
    void* ptr_ = nullptr;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return cell_ && *cell_ == gen_ ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Two handles are equal when they name the same target; two empty handles are equal, and a handle
    // to a destroyed target equals an empty one, as "set" means "set and alive".
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset(T* target = nullptr) {
        ptr_ = target;
        if (target) {
            const Live* live = target;
            cell_ = live->cell_;
            gen_ = live->gen_;
        } else {
            cell_ = nullptr;
            gen_ = 0;
        }
    }
    UntypedRef untyped() const;

private:
    const uint32_t* cell_ = nullptr;
    uint32_t gen_ = 0;
    T* ptr_ = nullptr;
};

template <class T>
UntypedRef Ref<T>::untyped() const {
    T* p = get();
    return UntypedRef(p, p);
}

using ObjectRef = Ref<GameObject>;

}  // namespace tg

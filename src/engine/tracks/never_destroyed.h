// Storage for process-wide state that is built when the library is loaded and never
// destroyed. The library registers nothing to run at exit: a host thread still inside a call
// while another thread exits (a JVM's System.exit, an app torn down), or a call made from an
// exit handler, finds the state as it was. What the state owns at exit is left to the process.
#pragma once
#include <cstddef>
#include <new>
#include <type_traits>

namespace cuemgr {

template <class T>
class NeverDestroyed {
public:
    static_assert(std::is_nothrow_default_constructible_v<T>);

    NeverDestroyed() noexcept { ::new (static_cast<void *>(storage_)) T(); }
    NeverDestroyed(const NeverDestroyed &) = delete;
    NeverDestroyed &operator=(const NeverDestroyed &) = delete;

    T &get() noexcept { return *std::launder(reinterpret_cast<T *>(storage_)); }

    // The element access and iteration of the held array, so that it reads like the array.
    decltype(auto) operator[](size_t i) noexcept { return get()[i]; }
    auto begin() noexcept { return get().begin(); }
    auto end() noexcept { return get().end(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace cuemgr

// One read of a value in a caller's array, for the calls that take arrays another thread of
// the host may change while the call runs: each value is read once, kept in a local copy, and
// checked and used from that copy only. A plain read would not do: as nothing in this thread
// writes there, the compiler may read the caller's value again where the code uses the copy
// (Clang does), and a value read twice could pass the check and then be used changed. A
// volatile read is made exactly once.
#pragma once

namespace cuemgr {

template <class T>
inline T read_once(const T *p) noexcept {
    return *static_cast<const volatile T *>(p);
}

}  // namespace cuemgr

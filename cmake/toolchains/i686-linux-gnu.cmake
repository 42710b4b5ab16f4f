# 32-bit x86 (Android's x86) with Debian's g++-i686-linux-gnu and its default flags, so that
# floating point is evaluated on the x87 unit in 80-bit precision. Run under qemu-user-static
# like the other targets, although the host could run it directly.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CUEMGR_CROSS_TRIPLET i686-linux-gnu)
set(CUEMGR_CROSS_QEMU qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# 64-bit ARM (Android's arm64-v8a), with Debian's g++-aarch64-linux-gnu and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CUEMGR_CROSS_TRIPLET aarch64-linux-gnu)
set(CUEMGR_CROSS_QEMU qemu-aarch64-static)
# Linked for 16 KB pages, as for Android 15 devices, so that this build proves the alignment.
set(CUEMGR_MAX_PAGE_SIZE 16384 CACHE STRING "Largest page size the shared library must load on")
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# 32-bit ARM with hardware floating point (close to Android's armeabi-v7a): 32-bit size_t and
# unsigned char. Debian's g++-arm-linux-gnueabihf and qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CUEMGR_CROSS_TRIPLET arm-linux-gnueabihf)
set(CUEMGR_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

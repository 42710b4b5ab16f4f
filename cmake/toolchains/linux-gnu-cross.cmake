# Shared part of the Debian cross toolchains: set CUEMGR_CROSS_TRIPLET and CUEMGR_CROSS_QEMU,
# then include this file.
#
# The cross compilers find their C library and libstdc++ under /usr/<triplet>. Packages of the
# target architecture (yyjson) are unpacked into the directory CUEMGR_CROSS_SYSROOT, which is
# searched as a second root. Test programs run under qemu-user, whose -L makes the target's
# dynamic loader and libraries come from /usr/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CUEMGR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CUEMGR_CROSS_TRIPLET}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CUEMGR_CROSS_QEMU} -L /usr/${CUEMGR_CROSS_TRIPLET})

# The sysroot is read again by every try_compile, which sees only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CUEMGR_CROSS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${CUEMGR_CROSS_TRIPLET})
if(CUEMGR_CROSS_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CUEMGR_CROSS_SYSROOT})
  # The linker checks the libraries a shared library needs (libcuemgr.so needs libyyjson.so.0)
  # only where it is told to look.
  file(GLOB cuemgr_cross_libdirs LIST_DIRECTORIES true ${CUEMGR_CROSS_SYSROOT}/usr/lib/*-linux-gnu*)
  foreach(dir IN LISTS cuemgr_cross_libdirs)
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${dir}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${dir}")
  endforeach()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross build for 64-bit Arm Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu). Programs built here run on this machine through
# qemu-user (package qemu-user), which CTest puts in front of every test
# program, with the cross compiler's libraries as the emulated root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AARCH64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${AARCH64_TRIPLE}-g++)

set(AARCH64_SYSROOT /usr/${AARCH64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds only libraries built for the target (none unless installed
# through Debian's multiarch), never the build machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${AARCH64_TRIPLE}/pkgconfig:${AARCH64_SYSROOT}/lib/pkgconfig)

find_program(QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64} -L ${AARCH64_SYSROOT})
endif()

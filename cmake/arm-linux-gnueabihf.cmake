# Cross-builds rompatch for 32-bit ARM hard-float Linux (armhf, ARMv7:
# Raspberry Pi 2 and later on a 32-bit system) with Debian's
# g++-arm-linux-gnueabihf, run under qemu-arm (package qemu-user):
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ROMPATCH_CROSS_TRIPLE arm-linux-gnueabihf)
set(ROMPATCH_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross-builds rompatch for Debian's armhf (32-bit ARM hard-float, ARMv7 and
# later) with Debian's g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ROMPATCH_CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross-builds rompatch for Debian's armel (32-bit ARM, soft-float calls,
# ARMv5TE), whose static binary runs on every 32-bit ARM Linux from ARMv6 up,
# with Debian's g++-arm-linux-gnueabi:
#   cmake -S . -B build-arm --toolchain cmake/toolchains/arm-linux-gnueabi.cmake
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(ROMPATCH_CROSS_TRIPLE arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

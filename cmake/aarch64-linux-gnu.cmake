# Cross-builds rompatch for 64-bit ARM Linux (arm64: Raspberry Pi 3 and
# later on a 64-bit system) with Debian's g++-aarch64-linux-gnu, run under
# qemu-aarch64 (package qemu-user):
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ROMPATCH_CROSS_TRIPLE aarch64-linux-gnu)
set(ROMPATCH_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

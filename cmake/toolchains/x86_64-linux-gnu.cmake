# Builds rompatch for 64-bit PC Linux (amd64) with Debian's compiler for
# x86_64-linux-gnu: g++ on such a PC, g++-x86-64-linux-gnu elsewhere:
#   cmake -S . -B build-x86_64 --toolchain cmake/toolchains/x86_64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ROMPATCH_CROSS_TRIPLE x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

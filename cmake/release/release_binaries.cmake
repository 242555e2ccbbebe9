# The binaries that a release packs, for the Linux target of
# cmake/targets/linux_targets.txt that ROMPATCH_LINUX_TARGET names (by default the
# one of this machine's CPU):
#   rompatch                 hardened as Debian's own build flags harden it, for the .deb
#   static/rompatch          linked statically: no ELF interpreter, runs on any Linux of its CPU
#   stripped/rompatch        both, stripped as Debian's dh_strip strips a program
#   stripped/static/rompatch
# and their texts, from the Debian packages of this build's compiler:
#   texts/THIRD-PARTY-NOTICES.txt   what the static binary holds of glibc and libgcc
#   texts/copyright                 Debian's copyright file for the dynamic one
include(${PROJECT_SOURCE_DIR}/cmake/targets/linux_targets.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/notice.cmake)

target_compile_options(rompatch PRIVATE -fstack-protector-strong -Wformat -Werror=format-security
                       $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_link_options(rompatch PRIVATE LINKER:-z,relro LINKER:-z,now)
set_target_properties(rompatch PROPERTIES POSITION_INDEPENDENT_CODE ON)

rompatch_program(rompatch_static)
target_link_options(rompatch_static PRIVATE -static)
set_target_properties(rompatch_static PROPERTIES OUTPUT_NAME rompatch
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)

foreach(target IN ITEMS rompatch rompatch_static)
  set(stripped ${PROJECT_BINARY_DIR}/stripped/$<TARGET_FILE_NAME:${target}>)
  if(target STREQUAL "rompatch_static")
    set(stripped ${PROJECT_BINARY_DIR}/stripped/static/rompatch)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/stripped/static
                     COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
                             -o ${stripped} $<TARGET_FILE:${target}>
                     VERBATIM)
endforeach()

set(ROMPATCH_LINUX_TARGET ${CMAKE_HOST_SYSTEM_PROCESSOR} CACHE STRING
    "The row of cmake/targets/linux_targets.txt that this build makes the binaries of")
rompatch_linux_targets(targets)
if(NOT ROMPATCH_LINUX_TARGET IN_LIST targets)
  message(FATAL_ERROR "cmake/targets/linux_targets.txt has no target ${ROMPATCH_LINUX_TARGET}")
endif()
set(debian ${targets_${ROMPATCH_LINUX_TARGET}_debian})
rompatch_gcc_major(ROMPATCH_GCC)
if(CMAKE_CROSSCOMPILING)
  set(libc libc6-dev-${debian}-cross)
  set(libgcc libgcc-${ROMPATCH_GCC}-dev-${debian}-cross)
else()
  set(libc libc6-dev)
  set(libgcc libgcc-${ROMPATCH_GCC}-dev)
endif()
rompatch_licences(${ROMPATCH_GCC})
rompatch_notice(linux-${ROMPATCH_LINUX_TARGET} linux ${libc} ${libgcc} "${lgpl};${gpl};${gcc_exception}"
                ${PROJECT_BINARY_DIR}/texts/THIRD-PARTY-NOTICES.txt)

# Debian's copyright file: LICENSE's holder, and its permission as a
# paragraph of the file's format.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" ROMPATCH_COPYRIGHT "${license}")
set(ROMPATCH_COPYRIGHT ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " ROMPATCH_LICENCE "${license}")
configure_file(${PROJECT_SOURCE_DIR}/doc/debian-copyright.in ${PROJECT_BINARY_DIR}/texts/copyright @ONLY)

# The binaries that a release packs, for the Linux system this build is for:
#   rompatch                 hardened as Debian's own build flags harden it, for the .deb
#   static/rompatch          linked statically: no ELF interpreter, runs on any Linux of its CPU
#   stripped/rompatch        both, stripped as Debian's dh_strip strips a program
#   stripped/static/rompatch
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

# A notice of the third-party code in a form's binaries, from the template
# doc/notices/TEMPLATE.txt.in, with the versions of the Debian packages that
# it came from (libc and libgcc name them; either may be empty) and the
# texts of their licences, as this system has them: each of `licences` is
# "Title|file".
#   rompatch_notice(FORM TEMPLATE LIBC LIBGCC "LICENCES" OUT)
function(rompatch_notice form template libc libgcc licences out)
  foreach(kind IN ITEMS libc libgcc)
    if(NOT ${kind})
      continue()
    endif()
    execute_process(COMMAND dpkg-query -W "-f=\${Package} \${Version}\n\${source:Package}=\${source:Version}\n"
                            ${${kind}}
                    OUTPUT_VARIABLE found RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT found MATCHES "^([^\n]+)\n(([^=\n]+)=([^\n]+))\n$")
      message(FATAL_ERROR "A release names the Debian package ${${kind}}, which is not installed")
    endif()
    string(TOUPPER ${kind} name)
    set(ROMPATCH_${name} "Debian's package ${CMAKE_MATCH_1}")
    set(ROMPATCH_${name}_SOURCE ${CMAKE_MATCH_2})
    set(ROMPATCH_${name}_SOURCE_PATH ${CMAKE_MATCH_3}/${CMAKE_MATCH_4})
  endforeach()
  set(ROMPATCH_FORM ${form})
  configure_file(${PROJECT_SOURCE_DIR}/doc/notices/${template}.txt.in ${out} @ONLY)
  foreach(licence IN LISTS licences)
    string(REPLACE "|" ";" licence "${licence}")
    list(GET licence 0 title)
    list(GET licence 1 file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "The text of ${title} is missing from this system: ${file}")
    endif()
    file(READ ${file} text)
    if(title MATCHES "Runtime Library Exception")
      string(REGEX MATCH "GCC RUNTIME LIBRARY EXCEPTION.*requirements of the license of GCC\\.\n" text "${text}")
    endif()
    string(REGEX REPLACE "." "-" rule "${title}")
    file(APPEND ${out} "${title}\n${rule}\n\n${text}\n")
  endforeach()
endfunction()

# The major version of this build's GCC, whose Debian packages are named after it.
function(rompatch_gcc_major out)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "A release's binaries are built with GCC, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
  set(${out} ${major} PARENT_SCOPE)
endfunction()

# Licences that the notices quote, "Title|file", for a GCC of major version `gcc`.
macro(rompatch_licences gcc)
  set(lgpl "GNU Lesser General Public License, version 2.1|/usr/share/common-licenses/LGPL-2.1")
  set(gpl "GNU General Public License, version 3|/usr/share/common-licenses/GPL-3")
  set(gcc_exception "GCC Runtime Library Exception, version 3.1|/usr/share/doc/gcc-${gcc}-base/copyright")
endmacro()

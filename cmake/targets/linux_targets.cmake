# Asks linux_targets.sh, the reader of linux_targets.txt: `out` gets the
# targets' names, in the table's order, and out_NAME_COLUMN each cell, for
# every column of the table's header. The cells of packs, runner, cpus and ci
# are lists of their words; @PROJECT_VERSION@ in a cell is the version, where
# there is one (a toolchain file is read before the project is).
#   rompatch_linux_targets(targets)  ->  targets = x86_64;aarch64;...  targets_aarch64_debian = arm64
function(rompatch_linux_targets out)
  set(reader ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux_targets.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${reader}
               ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/linux_targets.txt)
  set(version "")
  if(PROJECT_VERSION)
    set(version -v ${PROJECT_VERSION})
  endif()
  # One line of the reader's output for each row, or for each column.
  macro(rompatch_ask_reader into)
    execute_process(COMMAND sh ${reader} ${version} ${ARGN} OUTPUT_VARIABLE ${into} ERROR_VARIABLE why
                    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed)
      message(FATAL_ERROR "${reader} ${ARGN}: ${why}")
    endif()
    string(REPLACE "\n" ";" ${into} "${${into}}")
  endmacro()
  rompatch_ask_reader(columns --columns)
  rompatch_ask_reader(names name)
  foreach(column IN LISTS columns)
    rompatch_ask_reader(cells ${column})
    foreach(name IN LISTS names)
      list(POP_FRONT cells cell)
      if(column MATCHES "^(packs|runner|cpus|ci)$")
        separate_arguments(cell UNIX_COMMAND "${cell}")
      endif()
      set(${out}_${name}_${column} "${cell}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

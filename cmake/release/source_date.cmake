# The time that a release gives its files, in seconds since 1970, into the
# variable that `out` names: SOURCE_DATE_EPOCH if set; else the file of that
# name that a source archive holds; else the time of the git commit.
function(rompatch_source_date source_dir out)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "" AND EXISTS ${source_dir}/SOURCE_DATE_EPOCH)
    file(STRINGS ${source_dir}/SOURCE_DATE_EPOCH epoch LIMIT_COUNT 1)
  elseif(epoch STREQUAL "")
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_status)
    if(NOT git_status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "A release takes its times from the commit: make it in a git checkout or from the "
                        "source archive, or set SOURCE_DATE_EPOCH")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

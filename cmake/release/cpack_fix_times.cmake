# Before CPack packs a package: every staged file and folder takes the time
# of the commit (cmake/release/source_date.cmake) and a mode set whole, 0755
# for a folder or a program and 0644 for any other file, whatever the umask
# or the set-group-ID bit of the build's folder gave it; and zip times are
# written in UTC, so that the archives hold the same bytes whatever the
# umask, folder, time zone and time of the build.
include(${CPACK_ROMPATCH_SOURCE_DIR}/cmake/release/source_date.cmake)
rompatch_source_date(${CPACK_ROMPATCH_SOURCE_DIR} epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
set(ENV{TZ} UTC0)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(COMMAND chmod -R a=rX,u+w,ug-s ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND touch --no-dereference --date=@${epoch} ${CPACK_TEMPORARY_DIRECTORY} ${staged}
                COMMAND_ERROR_IS_FATAL ANY)

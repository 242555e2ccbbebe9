# Before CPack packs a package: every staged file and folder takes the
# release's time, so that the archives hold the same bytes on every run.
# CPack's own Debian control files take it from SOURCE_DATE_EPOCH.
set(epoch ${CPACK_ROMPATCH_SOURCE_DATE_EPOCH})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(COMMAND touch --no-dereference --date=@${epoch} ${CPACK_TEMPORARY_DIRECTORY} ${staged}
                COMMAND_ERROR_IS_FATAL ANY)

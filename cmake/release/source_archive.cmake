# The release's source archive, OUT: the files of the commit under the
# folder TOP, with MANIFEST (the list of those files) and SOURCE_DATE_EPOCH
# (the commit's time), so that the release builds again from it, the same,
# without git. Made in a git checkout from the commit, which must be the tree
# as it is, and in an unpacked source archive from its MANIFEST, to the same
# bytes.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DTOP=rompatch-V -DOUT=... -P source_archive.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
rompatch_source_date(${SOURCE_DIR} epoch)

set(tree ${WORK_DIR}/${TOP})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${tree})
if(EXISTS ${SOURCE_DIR}/MANIFEST)
  file(STRINGS ${SOURCE_DIR}/MANIFEST files)
  foreach(name IN LISTS files)
    get_filename_component(folder ${tree}/${name} DIRECTORY)
    file(COPY ${SOURCE_DIR}/${name} DESTINATION ${folder})
  endforeach()
  file(COPY ${SOURCE_DIR}/MANIFEST DESTINATION ${tree})
else()
  # The binaries are built from the tree as it is: a tree that is not its
  # commit would ship sources that do not build them.
  execute_process(COMMAND git status --porcelain --untracked-files=normal WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE changed COMMAND_ERROR_IS_FATAL ANY)
  if(NOT changed STREQUAL "")
    message(FATAL_ERROR "The tree is not its commit, which the source archive packs: commit or undo these "
                        "changes before making a release:\n${changed}")
  endif()
  execute_process(COMMAND git archive --format=tar HEAD
                  COMMAND tar -x -C ${tree}
                  WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/*)
  list(JOIN files "\n" manifest)
  file(WRITE ${tree}/MANIFEST "${manifest}\n")
endif()
file(WRITE ${tree}/SOURCE_DATE_EPOCH "${epoch}\n")

# Modes set whole, 0755 for a folder or a program and 0644 for the rest,
# whatever the umask or the set-group-ID bit of the folders gave them.
execute_process(COMMAND tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
                        --mtime=@${epoch} --mode=a=rX,u+w,ug-s ${TOP}
                COMMAND gzip -9 --no-name
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)

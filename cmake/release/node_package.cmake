# The npm package of the Node build, OUT: rompatch.js as a command, with its
# texts. npm gives every file of a package the same time, but packs the
# mode that it finds, only with the owner's read and write added, group and
# world write taken off and execute added to the command (0600 stays 0600,
# and becomes 0711 for the command): each file's mode is set here, 0755 for
# the command and 0644 for the rest, since a file written or copied takes
# the umask's mode or its source's.
#   cmake -DPROGRAM=rompatch.js -DTEXTS="..." -DPACKAGE_JSON=... -DWORK_DIR=... -DOUT=... -DNPM=npm
#         -P node_package.cmake
set(package ${WORK_DIR}/package)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${package})
file(READ ${PROGRAM} program)
file(WRITE ${package}/rompatch.js "#!/usr/bin/env node\n${program}")
file(CHMOD ${package}/rompatch.js PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
           WORLD_READ WORLD_EXECUTE)
file(COPY ${TEXTS} ${PACKAGE_JSON} DESTINATION ${package}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${NPM} pack --ignore-scripts --silent --pack-destination ${WORK_DIR}
                WORKING_DIRECTORY ${package} OUTPUT_VARIABLE packed OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${WORK_DIR}/${packed} ${OUT})

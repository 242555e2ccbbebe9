# The npm package of the Node build, OUT: rompatch.js as a command, with its
# texts. npm gives every file of a package the same time and permissions.
#   cmake -DPROGRAM=rompatch.js -DTEXTS="..." -DPACKAGE_JSON=... -DWORK_DIR=... -DOUT=... -DNPM=npm
#         -P node_package.cmake
set(package ${WORK_DIR}/package)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${package})
file(READ ${PROGRAM} program)
file(WRITE ${package}/rompatch.js "#!/usr/bin/env node\n${program}")
file(COPY ${TEXTS} ${PACKAGE_JSON} DESTINATION ${package})
execute_process(COMMAND ${NPM} pack --ignore-scripts --silent --pack-destination ${WORK_DIR}
                WORKING_DIRECTORY ${package} OUTPUT_VARIABLE packed OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${WORK_DIR}/${packed} ${OUT})

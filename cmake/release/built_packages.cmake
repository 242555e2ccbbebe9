# The npm package and the source archive, which CPack does not make.
find_program(ROMPATCH_NPM npm REQUIRED)
set(node_package ${PROJECT_BINARY_DIR}/${release_name}-node.tgz)
# What it packs, which its release check packs again under another umask.
set(node_program ${PROJECT_BINARY_DIR}/web/rompatch.js)
set(node_texts ${texts}/node/README.md ${texts}/node/THIRD-PARTY-NOTICES.txt ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/rompatch.1)
set(node_package_json ${texts}/node/package.json)
add_custom_target(rompatch_node_package ALL
                  COMMAND ${CMAKE_COMMAND} -DPROGRAM=${node_program} "-DTEXTS=${node_texts}"
                          -DPACKAGE_JSON=${node_package_json} -DWORK_DIR=${PROJECT_BINARY_DIR}/node
                          -DOUT=${node_package} -DNPM=${ROMPATCH_NPM} -P ${PROJECT_SOURCE_DIR}/cmake/release/node_package.cmake
                  BYPRODUCTS ${node_package}
                  VERBATIM)
add_dependencies(rompatch_node_package rompatch_web)
set(source_archive ${PROJECT_BINARY_DIR}/${release_name}-source.tar.gz)
add_custom_target(rompatch_source_archive ALL
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/source
                          -DTOP=${release_name} -DOUT=${source_archive}
                          -P ${PROJECT_SOURCE_DIR}/cmake/release/source_archive.cmake
                  BYPRODUCTS ${source_archive}
                  VERBATIM)
